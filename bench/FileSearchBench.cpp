// What a file search costs as the user types: `FileCandidateProvider::fetchCandidates` for one
// to three keywords on an index of 100k generated entries, with the index idle and while a
// crawl writes into it. Reported per keyword count as the median and 95th percentile of single
// calls (counters p50_ms and p95_ms).
//
// The generated entries are rows only, with no files behind them, so every query ends by
// finding none of its scored records on disk: the existence checks run for all of them (up to
// 500), the upper bound of that step, and the answers are empty.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "GeneratedIndexEntries.h"
#include "Percentile.h"
#include "core/files/FileCandidateProvider.h"

namespace {

using namespace mivora;
using namespace mivora::bench;
namespace fs = std::filesystem;

// The folder tree a crawl walks during the "while crawling" runs: real files, re-crawled
// without pause for as long as the benchmark runs.
constexpr std::size_t kCrawledFolders = 40;
constexpr std::size_t kCrawledFilesPerFolder = 50;
constexpr int kIterations = 200;

// The requests of each keyword count, asked in turn.
const std::array<std::vector<std::vector<std::string>>, 3> kRequests = {{
    {{"invoice"}, {"quarterly"}, {"term1234"}, {"invoi"}},
    {{"tax", "report"}, {"holiday", "photo"}, {"budget", "term77"}, {"travel", "insurnce"}},
    {{"quarterly", "budget", "meeting"}, {"client", "proposal", "draft"},
     {"march", "tax", "receipt"}, {"final", "design", "review"}},
}};

// A temporary folder with the generated index and the folder tree for crawls, made on first
// use and removed when the benchmark program ends.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    fillIndex();
    makeCrawledTree();
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path database() const { return folder_ / "mivora-index.sqlite"; }
  fs::path home() const { return folder_ / "home"; }
  fs::path crawledTree() const { return folder_ / "tree"; }

 private:
  void fillIndex() {
    MivoraStore store(database());
    bench::fillGeneratedIndex(store, home().string());
  }

  void makeCrawledTree() const {
    for (std::size_t f = 0; f < kCrawledFolders; ++f) {
      const fs::path folder = crawledTree() / ("folder" + std::to_string(f));
      fs::create_directories(folder);
      for (std::size_t n = 0; n < kCrawledFilesPerFolder; ++n) {
        std::ofstream(folder / ("note" + std::to_string(n) + ".txt"))
            << kWords[(f + n) % kWords.size()] << " notes " << n << '\n';
      }
    }
  }

  fs::path folder_;
};

const Workspace& workspace() {
  static const Workspace made;
  return made;
}

// Crawls the tree again and again until stopped; each new generation rewrites its rows' stamps.
FileIndexer::Result crawlUntilStopped(const FileIndexer& indexer, std::stop_token stop) {
  FileIndexer::Result last;
  while (!stop.stop_requested())
    last = indexer.crawl({workspace().crawledTree().string()}, {}, stop);
  return last;
}

FileCandidateProvider::Environment environment(bool crawling) {
  FileCandidateProvider::Environment made;
  made.clock = Clock::shared();
  made.settings = UserSettings::shared();
  made.home = workspace().home();
  made.dataFolder = workspace().home();
  made.makeWatcher = [](auto&&...) { return std::unique_ptr<FileSystemWatcher>(); };
  made.crawler = [crawling](const FileIndexer& indexer, const std::vector<std::string>&,
                            const std::map<std::string, std::string>&, std::stop_token stop) {
    return crawling ? crawlUntilStopped(indexer, std::move(stop)) : FileIndexer::Result{};
  };
  return made;
}

// range(0): keyword count; range(1): 1 while a crawl runs.
void BM_FileSearchFetchCandidates(benchmark::State& state) {
  const auto& requests = kRequests[static_cast<std::size_t>(state.range(0) - 1)];
  const bool crawling = state.range(1) == 1;
  std::vector<SearchIntent> intents;
  for (const auto& keywords : requests) intents.emplace_back(SearchIntent::Arguments{.keywords = keywords});

  auto provider = std::make_unique<FileCandidateProvider>(
      std::nullopt, workspace().database(), IndexPolicy::defaultPolicy(), environment(crawling));
  // The first preparation lets the existing index answer; with `crawling` its crawl never ends,
  // so the preparing thread waits until the provider is destroyed.
  std::jthread preparing([&provider] { provider->prepareIndex(); });
  if (!crawling) preparing.join();
  while (!provider->isIndexed()) std::this_thread::yield();

  std::vector<double> milliseconds;
  milliseconds.reserve(kIterations);
  std::size_t next = 0;
  for (auto _ : state) {
    const SearchIntent& intent = intents[next++ % intents.size()];
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(provider->fetchCandidates(intent));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  state.SetLabel(std::to_string(state.range(0)) + " keyword(s)" +
                 (crawling ? ", while crawling" : ", idle"));
  provider.reset();  // stops the crawl; the preparing thread returns
}
BENCHMARK(BM_FileSearchFetchCandidates)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

}  // namespace
