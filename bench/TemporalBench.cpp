// Cost of finding the time expression of a query: the analyser resolves every query it
// analyses, so the figure that matters is the time per query, with and without a time word.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string_view>

#include "core/model/MivoraResources.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "platform/IcuCalendar.h"
#include "platform/Paths.h"

namespace {

using namespace mivora;

// Typical launcher queries: most name no time at all; the rest cover each recogniser, a typo
// and a long query.
constexpr std::array<std::string_view, 12> kQueries = {
    "quarterly report pdf",
    "screenshot from yesterday",
    "3 hours ago",
    "files i edited in the last 3 days",
    "slides from last week",
    "invoice march 3 2024",
    "meeting notes tuesday afternoon",
    "what was i reading at 9pm",
    "photos from 2023",
    "yesterdy evening download",
    "recently opened documents",
    "the budget spreadsheet that alice sent me about the offsite plans"};

const TemporalResolver& resolver() {
  static const TemporalResolver instance = [] {
    const auto bundle =
        MivoraResources::locate(MivoraResources::candidateFolders(paths::executableFolder()));
    return TemporalResolver(TemporalLexicon::load(bundle),
                            IcuCalendar::make("Europe/Berlin", "de_DE"));
  }();
  return instance;
}

const Date kNow = Date(std::chrono::seconds(1'710'241'200));  // 2024-03-12 12:00 in Berlin

void BM_TemporalResolve(benchmark::State& state) {
  const std::string_view query = kQueries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(query));
  for (auto _ : state) benchmark::DoNotOptimize(resolver().resolve(query, kNow));
}
BENCHMARK(BM_TemporalResolve)->DenseRange(0, kQueries.size() - 1)->Unit(benchmark::kMicrosecond);

void BM_TemporalResolveMix(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view query : kQueries)
      benchmark::DoNotOptimize(resolver().resolve(query, kNow));
  }
  state.counters["perQuery"] = benchmark::Counter(
      static_cast<double>(kQueries.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TemporalResolveMix)->Unit(benchmark::kMicrosecond);

}  // namespace
