// Crawl cost of the file indexer over a generated home folder of 50,000 files: the first crawl
// reads and writes every entry; the re-crawl of the unchanged tree, which runs far more often,
// costs a look-up and a stamp per entry. No images, so no text recognition. A second home adds
// a photo library of 5,000 JPEG pictures in ~/Pictures and three screenshots in
// ~/Pictures/Screenshots: only the screenshots may go through text recognition.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "platform/TextRecognition.h"
#include "platform/fake/FakeTextRecognition.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr int kTopFolders = 50;
constexpr int kSubfolders = 20;
constexpr int kFilesPerFolder = 50;  // 50 × 20 × 50 = 50,000 files
constexpr int kProjectEvery = 10;    // every tenth top folder is a project (package.json)
constexpr int kWordsPerFile = 40;
constexpr int kUnchangedIterations = 3;
constexpr int kPhotoFolders = 10;
constexpr int kPhotosPerFolder = 500;  // 5,000 photos
constexpr int kScreenshots = 3;

// An 8 by 8 JPEG picture, as ImageMagick writes it.
constexpr unsigned char kJpegBytes[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c,
    0x0a, 0x10, 0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16,
    0x18, 0x31, 0x23, 0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40,
    0x48, 0x5c, 0x4e, 0x40, 0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62,
    0x67, 0x68, 0x67, 0x3e, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff,
    0xdb, 0x00, 0x43, 0x01, 0x11, 0x12, 0x12, 0x18, 0x15, 0x18, 0x2f, 0x1a, 0x1a, 0x2f, 0x63,
    0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xff, 0xc0, 0x00, 0x11,
    0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01,
    0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0xc4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x05, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00,
    0xa0, 0x0a, 0x2b, 0xff, 0xd9};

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
    static GeneratedHome home(/*withPhotoLibrary=*/false);
    return home;
  }
  static GeneratedHome& withPhotoLibrary() {
    static GeneratedHome home(/*withPhotoLibrary=*/true);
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
  explicit GeneratedHome(bool withPhotoLibrary) {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    home_ = MivoraStore::canonical((folder_ / "home").string());
    // The user's folders are read from the generated home, never the real one.
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "home/.config").c_str(), 1);
    generate();
    if (withPhotoLibrary) generatePhotoLibrary();
  }

  void generatePhotoLibrary() {
    const std::string jpeg(reinterpret_cast<const char*>(kJpegBytes), sizeof kJpegBytes);
    for (int folder = 0; folder < kPhotoFolders; ++folder) {
      const fs::path album = fs::path(home_) / "Pictures" / ("Album " + std::to_string(folder));
      fs::create_directories(album);
      for (int photo = 0; photo < kPhotosPerFolder; ++photo) {
        std::ofstream(album / ("IMG_" + std::to_string(folder * kPhotosPerFolder + photo) + ".jpg"),
                      std::ios::binary)
            << jpeg;
      }
    }
    const fs::path screenshots = fs::path(home_) / "Pictures/Screenshots";
    fs::create_directories(screenshots);
    for (int shot = 0; shot < kScreenshots; ++shot) {
      std::ofstream(screenshots / ("Screenshot from 2026-12-0" + std::to_string(shot + 1) +
                                   " 10-00-00.jpg"),
                    std::ios::binary)
          << jpeg;
    }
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

// Each iteration crawls the home into a new, empty index; the last crawl's result.
FileIndexer::Result crawlIntoFreshIndexes(benchmark::State& state, GeneratedHome& generated,
                                          const FileIndexer::Services& services) {
  FileIndexer::Result result;
  for (auto _ : state) {
    state.PauseTiming();
    const FileIndexer indexer(generated.freshStore(), IndexPolicy::defaultPolicy(),
                              generated.home(), services);
    state.ResumeTiming();
    result = indexer.crawl({generated.home()}, {});
  }
  return result;
}

void BM_InitialCrawl(benchmark::State& state) {
  report(state, crawlIntoFreshIndexes(state, GeneratedHome::shared(),
                                      FileIndexer::Services::platformDefaults()));
}
BENCHMARK(BM_InitialCrawl)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnchangedRecrawl(benchmark::State& state) {
  GeneratedHome& generated = GeneratedHome::shared();
  const FileIndexer indexer(generated.freshStore(), IndexPolicy::defaultPolicy(), generated.home(),
                            FileIndexer::Services::platformDefaults());
  indexer.crawl({generated.home()}, {});
  FileIndexer::Result result;
  for (auto _ : state) result = indexer.crawl({generated.home()}, {});
  report(state, result);
}
BENCHMARK(BM_UnchangedRecrawl)->Unit(benchmark::kMillisecond)->Iterations(kUnchangedIterations);

// The first crawl of the home with a photo library; `recognised` counts the pictures that went
// through text recognition (the three screenshots, none of the photos).
void BM_InitialCrawlWithPhotoLibrary(benchmark::State& state) {
  GeneratedHome& generated = GeneratedHome::withPhotoLibrary();
  const auto recognition = std::make_shared<FakeTextRecognition>();
  FileIndexer::Services services = FileIndexer::Services::platformDefaults();
  services.recognition = recognition;
  const FileIndexer::Result result = crawlIntoFreshIndexes(state, generated, services);
  report(state, result);
  state.counters["filesPerSecond"] =
      benchmark::Counter(result.visited, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["recognised"] = recognition->imagesRecognized();
}
BENCHMARK(BM_InitialCrawlWithPhotoLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,500 new files dropped into one folder of the indexed home and applied as the watcher's
// change batch does (argument 1: one batch; 0: one refresh per file, for comparison). Each
// iteration drops its files into a folder of its own.
void BM_ChangeBatchOfDroppedFiles(benchmark::State& state) {
  constexpr int kDropped = 1500;
  GeneratedHome& generated = GeneratedHome::shared();
  const FileIndexer indexer(generated.freshStore(), IndexPolicy::defaultPolicy(), generated.home(),
                            FileIndexer::Services::platformDefaults());
  indexer.crawl({generated.home()}, {});
  const bool batched = state.range(0) == 1;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path inbox = fs::path(generated.home()) /
                           ("Inbox " + std::to_string(state.range(0)) + "-" +
                            std::to_string(++round));
    fs::create_directories(inbox);
    std::vector<std::string> dropped;
    for (int file = 0; file < kDropped; ++file) {
      dropped.push_back((inbox / ("dropnote" + std::to_string(file) + ".txt")).string());
      std::ofstream(dropped.back()) << "dropped file " << file << " about the quarterly budget\n";
    }
    state.ResumeTiming();
    if (batched) {
      FileIndexer::ChangeBatch batch(indexer);
      for (const std::string& path : dropped) batch.add(path, std::nullopt);
      batch.finish();
    } else {
      for (const std::string& path : dropped) indexer.refresh(path, std::nullopt);
    }
  }
  state.counters["perFile"] = benchmark::Counter(
      kDropped, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChangeBatchOfDroppedFiles)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
