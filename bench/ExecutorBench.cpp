// Fan-out cost of the capability executor: three capabilities that each take 100 ms must
// finish together in about 100 ms, whatever the core count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "TemporaryHome.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/MivoraQueryExecutor.h"
#include "core/model/StandInCapability.h"
#include "core/sources/SourceResultKinds.h"

namespace {

using namespace mivora;

class SleepingCapability final : public MivoraCapability {
 public:
  SleepingCapability(std::string id, std::chrono::milliseconds delay, int candidates)
      : id_(std::move(id)), delay_(delay), candidates_(candidates) {}
  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return id_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view, const SearchIntent&,
                                               const CapabilitySlots&, const SearchContext&,
                                               std::stop_token) const override {
    std::this_thread::sleep_for(delay_);
    std::vector<SearchCandidate> list;
    list.reserve(static_cast<std::size_t>(candidates_));
    for (int i = 0; i < candidates_; ++i) {
      list.emplace_back(SearchCandidate::Fields{.id = id_ + "::" + std::to_string(i), .title = id_});
    }
    return list;
  }

 private:
  std::string id_;
  std::chrono::milliseconds delay_;
  int candidates_;
};

MivoraQueryPlan planFor(std::vector<std::string> ids) {
  return MivoraQueryPlan({.capabilityIDs = std::move(ids), .terms = {"report"}, .confidence = 1});
}

void BM_FanOutThreeSlowCapabilities(benchmark::State& state) {
  CapabilityRegistry registry;
  for (const char* id : {"file_search", "app_launcher", "clipboard"}) {
    registry.registerCapability(
        std::make_shared<SleepingCapability>(id, std::chrono::milliseconds(100), 20));
  }
  const MivoraQueryExecutor executor(registry);
  const auto plan = planFor({"file_search", "app_launcher", "clipboard"});
  for (auto _ : state) {
    benchmark::DoNotOptimize(executor.fetch(plan, "report", SearchContext{}));
  }
}
BENCHMARK(BM_FanOutThreeSlowCapabilities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_MergeOfInstantCapabilities(benchmark::State& state) {
  CapabilityRegistry registry;
  std::vector<std::string> ids;
  for (int i = 0; i < 11; ++i) {
    ids.push_back("source_" + std::to_string(i));
    registry.registerCapability(std::make_shared<SleepingCapability>(
        ids.back(), std::chrono::milliseconds(0), static_cast<int>(state.range(0))));
  }
  const MivoraQueryExecutor executor(registry);
  const auto plan = planFor(ids);
  for (auto _ : state) {
    benchmark::DoNotOptimize(executor.fetch(plan, "report", SearchContext{}));
  }
  state.SetItemsProcessed(state.iterations() * 11 * state.range(0));
}
BENCHMARK(BM_MergeOfInstantCapabilities)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

constexpr const char* kUsage =
    "usage: mivora_bench [--benchmark_filter=<regex>] [other --benchmark_ options]\n"
    "Runs the benchmarks with HOME and the XDG folders in a temporary folder.\n";

void printUsage() {
  std::fputs(kUsage, stdout);
  benchmark::PrintDefaultHelp();
}

}  // namespace

// The kinds of result are described once, as the program does at start, before any bench runs.
int main(int argc, char** argv) {
  mivora::registerResultKinds();
  if (std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument) == "-h";
      })) {
    printUsage();
    return 0;
  }
  benchmark::Initialize(&argc, argv, printUsage);  // --help prints the usage and exits
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const mivora::bench::TemporaryHome home;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
