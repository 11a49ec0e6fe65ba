// What the "system_action" source costs per keystroke: one fetch through the capability
// (calculator, the nine toggles scored, the shortcut names scored) for a mix of typed queries.
// Reported as the median and 95th percentile of single calls (counters p50_ms and p95_ms),
// without shortcuts as on Linux, and with the 200 cached shortcut names that are the most
// ever scored.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/model/SearchContext.h"
#include "core/runtime/Clock.h"
#include "core/sources/SystemActionCapability.h"
#include "platform/fake/FakeShortcutRunner.h"

namespace {

using namespace mivora;

constexpr std::array<std::string_view, 8> kQueries = {
    "2+2",          "17.5% of 1240", "dark mode",          "turn off wifi",
    "empty trash",  "lock",          "quarterly report",   "sqrt(2)*10"};
constexpr int kIterations = 20'000;

double percentile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

std::vector<std::string> shortcutNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Routine number " + std::to_string(i));
  return names;
}

// range(0): how many shortcuts the user has.
void BM_SystemActionFetch(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  auto shortcuts = std::make_shared<FakeShortcutRunner>();
  shortcuts->setNames(shortcutNames(static_cast<int>(state.range(0))));
  const SystemActionCapability capability(
      std::make_shared<SystemActionCandidateProvider>(shortcuts, std::make_shared<SystemClock>()),
      [](std::string_view query, const SearchIntent& intent) {
        return LiveServices::downloadsPurge().generateCandidates(query, intent);
      });
  std::vector<SearchIntent> intents;
  for (const std::string_view query : kQueries) {
    intents.emplace_back(SearchIntent::Arguments{.rawQuery = std::string(query)});
  }

  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  std::size_t next = 0;
  for (auto _ : state) {
    const SearchIntent& intent = intents[next++ % intents.size()];
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        capability.fetchCandidates(intent.rawQuery, intent, {}, SearchContext{}, {}));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  state.SetLabel(std::to_string(state.range(0)) + " shortcuts");
}
BENCHMARK(BM_SystemActionFetch)->Arg(0)->Arg(200)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

}  // namespace
