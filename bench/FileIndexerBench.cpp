// Crawl cost of the file indexer over a generated home folder of 50,000 files: the first crawl
// reads and writes every entry; the re-crawl of the unchanged tree, which runs far more often,
// costs a look-up and a stamp per entry. No images, so no text recognition.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/model/IndexPolicy.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr int kTopFolders = 50;
constexpr int kSubfolders = 20;
constexpr int kFilesPerFolder = 50;  // 50 × 20 × 50 = 50,000 files
constexpr int kProjectEvery = 10;    // every tenth top folder is a project (package.json)
constexpr int kWordsPerFile = 40;
constexpr int kUnchangedIterations = 3;

constexpr std::array<std::string_view, 24> kWords = {
    "invoice",  "report",  "tax",       "quarterly", "budget", "meeting",  "notes",   "draft",
    "contract", "summary", "holiday",   "project",   "design", "research", "receipt", "plan",
    "review",   "travel",  "insurance", "account",   "letter", "proposal", "minutes", "client"};
constexpr std::array<std::string_view, 8> kExtensions = {"txt", "md",  "json", "csv",
                                                         "js",  "bin", "zip",  "log"};

// A home folder of generated files in a temporary folder, made at the first use and removed
// when the benchmark program ends.
class GeneratedHome {
 public:
  static GeneratedHome& shared() {
    static GeneratedHome home;
    return home;
  }
  ~GeneratedHome() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::string& home() const { return home_; }

  // A store at a new, empty database file.
  std::shared_ptr<MivoraStore> freshStore() {
    return std::make_shared<MivoraStore>(folder_ /
                                         ("index-" + std::to_string(++stores_) + ".sqlite"));
  }

 private:
  GeneratedHome() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    home_ = MivoraStore::canonical((folder_ / "home").string());
    generate();
  }

  void generate() {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::string content;
    for (int top = 0; top < kTopFolders; ++top) {
      const fs::path topFolder =
          fs::path(home_) / (std::string(kWords[top % kWords.size()]) + "-" + std::to_string(top));
      fs::create_directories(topFolder);
      if (top % kProjectEvery == 0)
        std::ofstream(topFolder / "package.json") << R"({"name":"app"})";
      for (int sub = 0; sub < kSubfolders; ++sub) {
        const fs::path folder = topFolder / ("Folder" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file) {
          content.clear();
          for (int n = 0; n < kWordsPerFile; ++n) {
            content += kWords[word(random)];
            content += ' ';
          }
          const std::string name = std::string(kWords[word(random)]) + "Notes" +
                                   std::to_string(file) + "." +
                                   std::string(kExtensions[file % kExtensions.size()]);
          std::ofstream(folder / name) << content;
        }
      }
    }
  }

  fs::path folder_;
  std::string home_;
  int stores_ = 0;
};

void report(benchmark::State& state, const FileIndexer::Result& result) {
  state.counters["entries"] = result.visited;
  state.counters["written"] = result.written;
  state.counters["perEntry"] = benchmark::Counter(
      result.visited, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InitialCrawl(benchmark::State& state) {
  GeneratedHome& generated = GeneratedHome::shared();
  FileIndexer::Result result;
  for (auto _ : state) {
    state.PauseTiming();
    const FileIndexer indexer(generated.freshStore(), IndexPolicy::defaultPolicy(),
                              generated.home());
    state.ResumeTiming();
    result = indexer.crawl({generated.home()}, {});
  }
  report(state, result);
}
BENCHMARK(BM_InitialCrawl)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnchangedRecrawl(benchmark::State& state) {
  GeneratedHome& generated = GeneratedHome::shared();
  const FileIndexer indexer(generated.freshStore(), IndexPolicy::defaultPolicy(), generated.home());
  indexer.crawl({generated.home()}, {});
  FileIndexer::Result result;
  for (auto _ : state) result = indexer.crawl({generated.home()}, {});
  report(state, result);
}
BENCHMARK(BM_UnchangedRecrawl)->Unit(benchmark::kMillisecond)->Iterations(kUnchangedIterations);

}  // namespace
