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

// A listing tells the judge of each call that returned: one per file of a crawl (its entry's
// values) and a few per folder (its opening, identity and reads), some 25,000 for 20,000 files.
void BM_StorageJudgeCallAnsweredWithinAnAttempt(benchmark::State& state) {
  StorageJudge judge;
  for (auto _ : state) {
    judge.attempt("/tmp", [] {
      for (int call = 0; call < 1000; ++call) StorageJudge::callAnswered();
    });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StorageJudgeCallAnsweredWithinAnAttempt)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
