#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "diagnostics/ProgramRun.h"
#include "platform/Eventually.h"
#include "platform/FileContents.h"
#include "platform/FileLock.h"
#include "platform/OpenDescriptors.h"
#include "store/ScratchFolder.h"

// Two runs of the built program started together on one fresh home, as a user who starts the
// evaluation twice, or beside the launcher: one crawls the index while the other waits for it,
// and the index ends holding every file, found by name by both runs.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

// Enough files that two crawls started together overlap for a good while.
constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 100;
constexpr const char* kSoughtName = "harbour-lease-renewal.txt";

// Every folder and file of the home, as the index should hold them.
std::vector<fs::path> makeHome(const fs::path& home) {
  std::vector<fs::path> entries = {home / "Documents"};
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path batch = home / "Documents" / ("batch" + std::to_string(folder));
    fs::create_directories(batch);
    entries.push_back(batch);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string name = "note" + std::to_string(folder * kFilesPerFolder + file) + ".txt";
      std::ofstream(batch / name) << "note " << name << "\n";
      entries.push_back(batch / name);
    }
  }
  const fs::path sought = home / "Documents/batch7" / kSoughtName;
  std::ofstream(sought) << "the lease of the harbour office\n";
  entries.push_back(sought);
  return entries;
}

// Rows of the index so far; 0 while there is no index with files yet.
std::int64_t indexedRows(const fs::path& index) {
  if (!fs::exists(index)) return 0;
  try {
    SQLiteDatabase database(index.string(), SQLiteDatabase::Access::readOnly);
    return database.scalarInt("SELECT count(*) FROM files").value_or(0);
  } catch (const SQLiteDatabase::Failure&) {
    return 0;  // not made yet
  }
}

std::vector<std::string> titles(const std::string& report) {
  std::vector<std::string> found;
  const Json answers = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array()) return found;
  for (const Json& answer : answers) {
    for (const Json& result : answer.value("results", Json::array()))
      found.push_back(result.value("title", ""));
  }
  return found;
}

TEST(LiveEvalTwoRunsAtOnce, oneCrawlsWhileTheOtherWaitsAndTheIndexHoldsEveryFile) {
  const storetest::ScratchFolder folder;
  const fs::path home = folder / "home";
  const std::vector<fs::path> entries = makeHome(home);
  const fs::path index = home / ".local/share/Mivora/mivora-index.sqlite";
  fs::create_directories(index.parent_path());
  const fs::path lockFile = FileIndexer::crawlLockFile(index);

  std::array<std::unique_ptr<ProgramRun>, 2> runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i] = std::make_unique<ProgramRun>(folder / ("run" + std::to_string(i)), home);
    std::ofstream(runs[i]->path("queries.jsonl"))
        << Json{{"id", "sought"}, {"q", kSoughtName}}.dump() << "\n";
  }
  {
    // A crawl holds the index while both start, so both meet a crawl under way whichever
    // gets there first; neither may write to the index meanwhile.
    const FileLock crawling(lockFile, std::chrono::milliseconds(0));
    ASSERT_TRUE(crawling.held());
    for (const auto& run : runs) {
      run->start({"--live-eval", run->path("queries.jsonl").string(),
                  run->path("report.json").string()});
    }
    const auto waitingOrWriting = [&] {
      const bool bothWait = platformtest::descriptorsOn(runs[0]->pid(), lockFile) > 0 &&
                            platformtest::descriptorsOn(runs[1]->pid(), lockFile) > 0;
      return bothWait || indexedRows(index) > 0;
    };
    ASSERT_TRUE(platformtest::eventually(waitingOrWriting, kPatience));
    EXPECT_EQ(indexedRows(index), 0) << "a run crawled while another crawl held the index";
  }
  for (const auto& run : runs) {
    EXPECT_EQ(run->wait(), 0) << run->output("stderr");
    const std::vector<std::string> found = titles(run->output("report.json"));
    ASSERT_FALSE(found.empty()) << run->output("report.json");
    EXPECT_EQ(found.front(), kSoughtName) << run->output("report.json");
  }

  const std::unique_ptr<MivoraStore> store = MivoraStore::openReadOnly(index);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->count(), static_cast<std::int64_t>(entries.size()));
  int missing = 0;
  for (const fs::path& entry : entries) {
    if (!store->record(MivoraStore::canonical(entry.string()))) ++missing;
  }
  EXPECT_EQ(missing, 0) << "of " << entries.size() << " files and folders";
}

}  // namespace
}  // namespace mivora
