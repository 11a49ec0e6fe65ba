#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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
// and the index ends holding every file, found by name by both runs. A run, or the probe's
// crawl, that finds another process crawling says so on its standard error while it waits.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;
using namespace std::chrono_literals;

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
    // Each run says on its standard error as soon as it waits for the crawl under way; one
    // that ended, or crawled regardless, is not waited for any longer.
    const std::string notice = FileIndexer::crawlWaitNotice(lockFile);
    const auto waitsOrEnded = [&](const ProgramRun& run) {
      return run.output("stderr").find(notice) != std::string::npos || !run.running();
    };
    const auto settled = [&] {
      return (waitsOrEnded(*runs[0]) && waitsOrEnded(*runs[1])) || indexedRows(index) > 0;
    };
    ASSERT_TRUE(platformtest::eventually(settled, kPatience))
        << runs[0]->output("stderr") << runs[1]->output("stderr");
    for (const auto& run : runs) {
      EXPECT_TRUE(run->running()) << "it ended while a crawl held the index:\n"
                                  << run->output("stderr");
      EXPECT_GT(platformtest::descriptorsOn(run->pid(), lockFile), 0) << run->output("stderr");
    }
    EXPECT_EQ(indexedRows(index), 0) << "a run crawled while another crawl held the index";
  }
  for (const auto& run : runs) {
    EXPECT_EQ(run->wait(), 0) << run->output("stderr");
    const std::vector<std::string> found = reportTitles(run->output("report.json"));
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

// util-linux's `flock` holding the lock on a file while `cat` reads a pipe this holder keeps
// open: another process crawling, as far as the lock can tell. Closing the pipe ends both.
class FlockHolder {
 public:
  explicit FlockHolder(const fs::path& file) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    std::vector<std::string> arguments = {"flock", "--exclusive", file.string(), "cat"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "flock", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    pipe_ = ends[1];
  }
  ~FlockHolder() { release(); }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;

  bool started() const { return pid_ != 0; }

  void release() {
    if (pipe_ >= 0) ::close(std::exchange(pipe_, -1));
    if (pid_ != 0) ::waitpid(std::exchange(pid_, 0), nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
  int pipe_ = -1;
};

struct WaitingRow {
  const char* name;
  // Starts the program on the home; the index is `index`.
  std::function<void(ProgramRun& run, const fs::path& index)> start;
  // Whether what it printed shows the crawl done after the wait, the sought file found.
  std::function<bool(const ProgramRun& run)> finishedCrawl;
};

// Whoever starts the evaluation or the probe's crawl while the desktop program crawls the same
// index learns within moments why nothing happens, and which file is held; the wait itself is
// as before: once the other crawl lets go, this one crawls and answers.
TEST(LiveEvalTwoRunsAtOnce, aCrawlThatWaitsForAnotherProcessSaysSoOnItsStandardError) {
  const WaitingRow rows[] = {
      {"orvanta --live-eval",
       [](ProgramRun& run, const fs::path&) {
         std::ofstream(run.path("queries.jsonl"))
             << Json{{"id", "sought"}, {"q", kSoughtName}}.dump() << "\n";
         run.start({"--live-eval", run.path("queries.jsonl").string(),
                    run.path("report.json").string()});
       },
       [](const ProgramRun& run) {
         const std::vector<std::string> found = reportTitles(run.output("report.json"));
         return !found.empty() && found.front() == kSoughtName;
       }},
      {"mivora-probe index crawl",
       [](ProgramRun& run, const fs::path& index) {
         run.startTool({MIVORA_PROBE_PATH, "index", "crawl", "--home", run.home().string(), "--db",
                        index.string()},
                       "/dev/null");
       },
       [](const ProgramRun& run) {
         const Json crawl = Json::parse(run.output("stdout"), nullptr, false);
         return crawl.is_object() && crawl.value("written", 0) > 0 && !crawl.value("busy", true);
       }},
  };
  for (const WaitingRow& row : rows) {
    SCOPED_TRACE(row.name);
    const storetest::ScratchFolder folder;
    ProgramRun run(folder.path());
    fs::create_directories(run.home() / "Documents");
    std::ofstream(run.home() / "Documents" / kSoughtName) << "the lease of the harbour office\n";
    const fs::path index = run.home() / ".local/share/Mivora/mivora-index.sqlite";
    fs::create_directories(index.parent_path());
    const fs::path lockFile = FileIndexer::crawlLockFile(index);
    FlockHolder other(lockFile);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(platformtest::eventually(
        [&] { return FileLock(lockFile, 0ms).outcome() == FileLock::Outcome::timedOut; },
        kPatience));

    row.start(run, index);
    // The whole line: its text and its line break may come in two writes.
    const std::string noticeLine = FileIndexer::crawlWaitNotice(lockFile) + "\n";
    const bool told = platformtest::eventually(
        [&] {
          return run.output("stderr").find(noticeLine) != std::string::npos || !run.running();
        },
        kPatience);
    ASSERT_TRUE(told);
    EXPECT_TRUE(run.running()) << "it ended while the lock was held:\n" << run.output("stderr");
    EXPECT_THAT(run.output("stderr"), testing::HasSubstr(noticeLine));
    EXPECT_EQ(indexedRows(index), 0) << "it crawled while another crawl held the index";

    other.release();
    EXPECT_EQ(run.wait(), 0) << run.output("stderr");
    EXPECT_TRUE(row.finishedCrawl(run)) << run.output("stdout") << run.output("report.json");
  }
}

}  // namespace
}  // namespace mivora
