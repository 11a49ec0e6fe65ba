// What handing work to the storage judge costs: every listing, project test and first read of
// a crawl is an attempt, run on one of the judge's threads and waited for. The processor time
// of the whole process (the judge's threads included) per attempt of work that does nothing;
// a crawl of 20,000 local files makes about 22,000 of them.
#include <benchmark/benchmark.h>

#include "platform/StorageJudge.h"

namespace {

using namespace mivora;

void BM_StorageJudgeAttemptsOneAfterAnother(benchmark::State& state) {
  StorageJudge judge;
  int counter = 0;
  for (auto _ : state) {
    judge.attempt("/tmp", [&counter] { ++counter; });
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StorageJudgeAttemptsOneAfterAnother)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
