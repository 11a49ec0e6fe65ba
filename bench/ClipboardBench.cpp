// What the clipboard source costs per search, over a full history (100 copies) in a data store
// on disk, reported as the median and 95th percentile of single calls (counters p50_ms and
// p95_ms). The argument chooses the history: 0 holds copies of 10 KB; 1 the same with one copy
// of 5 MB (a log file) among them; 2 copies of 64 KB each, all longer than what a search reads
// of a copy; 3 copies of 1 MB with one of 100 MB among them (a full history of large copies).
// BM_ClipboardFetchCandidates times `ClipboardCandidateProvider::fetchCandidates`;
// BM_ClipboardRequest that and the lexical rank pass over its candidates for "lorem ipsum", the
// clipboard's part of a request. BM_ClipboardRecordCopy records one copy of 1, 10 or 100 MB of
// log lines into an empty history on disk and reports its time, the peak memory it adds
// (counter added_peak_rss_mb) and the longest a search's read of the data store waited
// meanwhile (search_read_longest_ms). Everything lives in a temporary home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PeakMemory.h"
#include "Percentile.h"
#include "app/context/LiveServices.h"
#include "core/capture/CapturePrivacyGate.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/ranking/RankerSemantics.h"
#include "core/ranking/RankingWeights.h"
#include "core/ranking/SearchRanker.h"
#include "core/runtime/Clock.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/FrontmostApp.h"
#include "platform/Pasteboard.h"
#include "platform/WindowDocuments.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr std::size_t kCopies = ClipboardCandidateProvider::kMaxEntries;
constexpr int kIterations = 300;

struct HistoryShape {
  std::size_t copyBytes;
  std::size_t largeCopyBytes;  // 0: none
};
constexpr HistoryShape kShapes[] = {{10 * 1024, 0},
                                     {10 * 1024, 5'400'000},
                                     {64 * 1024, 0},
                                     {1'000'000, 100'000'000}};

// Prose-like text of `bytes`, different for every copy.
std::string copyText(std::size_t number, std::size_t bytes) {
  std::string text = "Copy " + std::to_string(number) + ": meeting notes and figures\n";
  while (text.size() < bytes) {
    text += "line " + std::to_string(text.size()) + " of the pasted report, quarterly budget\n";
  }
  text.resize(bytes);
  return text;
}

// A temporary home whose data store holds the full history; removed when the program ends.
class FilledHistory {
 public:
  explicit FilledHistory(const HistoryShape& shape) {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "home/.local/share").c_str(), 1);
    auto store = std::make_shared<MivoraDataStore>(folder_ / "mivora.sqlite",
                                                   std::make_shared<SystemClock>());
    for (std::size_t n = 0; n < kCopies; ++n) {
      const bool large = shape.largeCopyBytes > 0 && n == kCopies / 2;
      store->recordClipboard(copyText(n, large ? shape.largeCopyBytes : shape.copyBytes),
                             "Text Editor", std::nullopt, std::nullopt, kCopies);
    }
    store_ = std::move(store);
  }
  ~FilledHistory() {
    store_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::shared_ptr<MivoraDataStore>& store() const { return store_; }

 private:
  fs::path folder_;
  std::shared_ptr<MivoraDataStore> store_;
};

std::shared_ptr<ClipboardCandidateProvider> providerOver(const FilledHistory& history) {
  return std::make_shared<ClipboardCandidateProvider>(ClipboardCandidateProvider::Services{
      .settings = UserSettings::shared(),
      .store = history.store(),
      .clock = std::make_shared<SystemClock>(),
      .pasteboard = [] { return Pasteboard::shared(); },
      .frontmost = FrontmostApp::shared(),
      .gate = []() -> const CapturePrivacyGate& { return LiveServices::privacyGate(); },
      .documents = WindowDocuments::shared()});
}

// Runs `call` once per iteration and reports the percentiles of its times.
template <class Call>
void timeCalls(benchmark::State& state, Call&& call) {
  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    call();
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
}

void BM_ClipboardFetchCandidates(benchmark::State& state) {
  const FilledHistory history(kShapes[state.range(0)]);
  const auto provider = providerOver(history);
  if (provider->fetchCandidates().size() != kCopies) {
    state.SkipWithError("the history did not hold every copy");
    return;
  }
  timeCalls(state, [&] { benchmark::DoNotOptimize(provider->fetchCandidates()); });
}
BENCHMARK(BM_ClipboardFetchCandidates)
    ->DenseRange(0, 3)
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

void BM_ClipboardRequest(benchmark::State& state) {
  const FilledHistory history(kShapes[state.range(0)]);
  const auto provider = providerOver(history);
  const SearchRanker ranker(kLauncherRankingWeights,
                            {.isEnabled = [] { return false; },
                             .isAvailable = [] { return false; },
                             .similarity = [](std::string_view, std::string_view) { return 0.0; }});
  const SearchIntent intent(
      SearchIntent::Arguments{.keywords = {"lorem", "ipsum"}, .rawQuery = "lorem ipsum"});
  SearchContext context;
  context.referenceDate = std::chrono::system_clock::now();
  timeCalls(state, [&] {
    benchmark::DoNotOptimize(ranker.rank(provider->fetchCandidates(), intent, context, false));
  });
}
BENCHMARK(BM_ClipboardRequest)
    ->DenseRange(0, 3)
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

// A search reads the data store (the usage counts) before it asks its sources: while a copy is
// recorded, a thread reads them as a search would, again and again, and the longest read is
// what a search typed meanwhile waited at most.
class SearchReads {
 public:
  explicit SearchReads(MivoraDataStore& store)
      : thread_([this, &store](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const auto started = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(store.fetchUsageCounts());
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - started;
            longest_ = std::max(longest_.load(), took.count());
          }
        }) {}
  double longestMilliseconds() {
    thread_.request_stop();
    thread_.join();
    return longest_;
  }

 private:
  std::atomic<double> longest_{0};
  std::jthread thread_;
};

void BM_ClipboardRecordCopy(benchmark::State& state) {
  // An empty history: copies of no bytes are blank, and none is kept.
  const FilledHistory history(HistoryShape{.copyBytes = 0, .largeCopyBytes = 0});
  const std::string copy = copyText(0, static_cast<std::size_t>(state.range(0)) * 1000 * 1000);
  std::vector<double> milliseconds;
  double addedPeak = 0;
  double longestSearchRead = 0;
  bool kept = true;
  for (auto _ : state) {
    state.PauseTiming();
    history.store()->clearClipboardHistory();
    state.ResumeTiming();
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    SearchReads searchReads(*history.store());
    const auto started = std::chrono::steady_clock::now();
    kept = kept && history.store()->recordClipboard(copy, "Text Editor", std::nullopt,
                                                    std::nullopt, kCopies);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
    longestSearchRead = std::max(longestSearchRead, searchReads.longestMilliseconds());
    addedPeak = std::max(addedPeak, bench::statusMegabytes("VmHWM:") - before);
  }
  if (!kept) state.SkipWithError("the copy was not kept");
  state.counters["copy_mb"] = static_cast<double>(state.range(0));
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["added_peak_rss_mb"] = addedPeak;
  state.counters["search_read_longest_ms"] = longestSearchRead;
}
BENCHMARK(BM_ClipboardRecordCopy)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
