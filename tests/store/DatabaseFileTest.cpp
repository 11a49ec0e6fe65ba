#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "NamedRows.h"
#include "capture/EvidenceTestSupport.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/sqlite/DatabaseFile.h"
#include "core/store/ActivityStore.h"
#include "core/store/MivoraStore.h"
#include "platform/FileContents.h"
#include "runtime/FailureLines.h"
#include "store/ActivityTestSupport.h"
#include "store/ScratchFolder.h"

// What every local store does with a link, a folder or anything else that is no regular file
// where its database file or log should be: it moves that aside with a line in the failure
// log and starts a fresh store, never writing or changing the mode of what a link points to.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct StoreRow {
  const char* name;
  const char* reportName;
  // Opens the store at the file and keeps one record in it; whether it was kept.
  std::function<bool(const fs::path& file)> keepOneRecord;
};

const StoreRow kStores[] = {
    {"ActivityTimeline", "activity timeline",
     [](const fs::path& file) {
       ActivityStore store(file, [](std::chrono::milliseconds) {});
       return store.record(activitytest::frame(0, "Editor", "fresh words")).id != 0;
     }},
    {"FileIndex", "file index",
     [](const fs::path& file) {
       MivoraStore store(file, [](std::chrono::milliseconds) {});
       return store.count() == 0;
     }},
    {"RecordsStore", "records store",
     [](const fs::path& file) {
       MivoraDataStore store(file, Clock::shared());
       return store.recordClipboard("fresh words", std::nullopt, std::nullopt, std::nullopt, 10)
           .has_value();
     }},
    {"EvidenceStore", "evidence store",
     [](const fs::path& file) {
       EvidenceIndex index(file);
       index.record(capturetest::documentEvent("a", capturetest::kNow - 1min, "/tmp/a.txt"),
                    IndexPolicy::defaultPolicy(), capturetest::kNow);
       return index.count() == 1;
     }},
};

struct Place {
  fs::path file;       // the store's database file
  fs::path elsewhere;  // a folder outside the store's own
};

struct EntryRow {
  const char* name;
  const char* kind;    // as the line names it
  const char* suffix;  // of the store's name it stands at
  std::function<void(const Place&)> make;
  // What must still hold of what a link pointed to.
  std::function<void(const Place&)> untouched = [](const Place&) {};
};

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

void expectFileLeftAlone(const fs::path& target, const std::string& contents) {
  EXPECT_EQ(fileContents(target), contents) << target;
  EXPECT_EQ(modeOf(target), 0644U) << target;
  for (const char* companion : {"-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(target.string() + companion)) << target << companion;
  }
}

void writeShared(const fs::path& file, const std::string& contents) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  fs::permissions(file, fs::perms(0644));
}

const EntryRow kEntries[] = {
    {"LinkToAFileElsewhere", "a symbolic link", "",
     [](const Place& at) {
       writeShared(at.elsewhere / "target.sqlite", "bytes of another program");
       fs::create_symlink(at.elsewhere / "target.sqlite", at.file);
     },
     [](const Place& at) {
       expectFileLeftAlone(at.elsewhere / "target.sqlite", "bytes of another program");
     }},
    // A null device of the test's own (a named pipe where devices cannot be made), so a
    // failure never changes the system's /dev/null.
    {"LinkToANullDevice", "a symbolic link", "",
     [](const Place& at) {
       fs::create_directories(at.elsewhere);
       const fs::path device = at.elsewhere / "null";
       if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
         ASSERT_EQ(::mkfifo(device.c_str(), 0666), 0);
       }
       ::chmod(device.c_str(), 0666);  // past the umask
       fs::create_symlink(device, at.file);
     },
     [](const Place& at) { EXPECT_EQ(modeOf(at.elsewhere / "null"), 0666U); }},
    {"LinkToNothingYet", "a symbolic link", "",
     [](const Place& at) {
       fs::create_directories(at.elsewhere);
       fs::create_symlink(at.elsewhere / "made-through-the-link.sqlite", at.file);
     },
     [](const Place& at) {
       EXPECT_FALSE(fs::exists(at.elsewhere / "made-through-the-link.sqlite"));
     }},
    {"Folder", "a folder", "",
     [](const Place& at) { fs::create_directories(at.file / "kept inside"); }},
    {"NamedPipe", "a named pipe", "",
     [](const Place& at) { ASSERT_EQ(::mkfifo(at.file.c_str(), 0600), 0); }},
    {"LinkInPlaceOfTheLog", "a symbolic link", "-wal",
     [](const Place& at) {
       writeShared(at.elsewhere / "target.sqlite-wal", "a log of another program");
       fs::create_symlink(at.elsewhere / "target.sqlite-wal", at.file.string() + "-wal");
     },
     [](const Place& at) {
       expectFileLeftAlone(at.elsewhere / "target.sqlite-wal", "a log of another program");
     }},
};

class StoreEntryThatIsNoFile
    : public testing::TestWithParam<std::tuple<StoreRow, EntryRow>> {};

TEST_P(StoreEntryThatIsNoFile, isMovedAsideWithALineAndAFreshStoreTakesItsPlace) {
  const auto& [store, entry] = GetParam();
  const storetest::ScratchFolder scratch;
  const Place at{scratch / "Mivora" / "store.sqlite", scratch / "elsewhere"};
  fs::create_directories(at.file.parent_path());
  entry.make(at);
  const fs::path standing = at.file.string() + entry.suffix;

  const testenv::FailureLines failures;
  EXPECT_TRUE(store.keepOneRecord(at.file));

  std::vector<std::string> lines = failures.lines();
  std::erase_if(lines, [&](const std::string& line) {
    return !line.starts_with(std::string(store.reportName) + ": ");
  });
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_THAT(lines.front(), testing::StartsWith(std::string(store.reportName) + ": " +
                                                 standing.string() + " is " + entry.kind +
                                                 ", not a store file; it was moved to " +
                                                 at.file.string() + ".corrupt-"));
  const std::string movedTo = lines.front().substr(lines.front().find(" moved to ") + 10);
  const fs::path aside = movedTo.substr(0, movedTo.find(' '));
  EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << "kept as it was: " << aside;
  EXPECT_EQ(fs::symlink_status(standing).type() == fs::file_type::regular ||
                !fs::exists(fs::symlink_status(standing)),
            true)
      << "nothing but a store file stands there now";
  EXPECT_THAT(fileContents(at.file).value_or(""), testing::StartsWith("SQLite format 3"));
  entry.untouched(at);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreEntryThatIsNoFile,
    testing::Combine(testing::ValuesIn(kStores), testing::ValuesIn(kEntries)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A data folder the user moved elsewhere and linked to is used where it is; its mode, which
// is theirs, is not changed through the link.
TEST(StoreFolderThatIsALink, isUsedAndItsTargetKeepsItsMode) {
  const storetest::ScratchFolder scratch;
  const fs::path target = scratch.folder("elsewhere/Mivora");
  fs::permissions(target, fs::perms(0755));
  fs::create_symlink(target, scratch / "Mivora");
  for (const StoreRow& store : kStores) {
    EXPECT_TRUE(store.keepOneRecord(scratch / "Mivora" / (std::string(store.name) + ".sqlite")))
        << store.name;
    EXPECT_EQ(modeOf(target), 0755U) << store.name;
    EXPECT_TRUE(fs::is_regular_file(target / (std::string(store.name) + ".sqlite")))
        << store.name;
  }
}

// An opening that meets the file held by another process (busy, or locked: a journal-mode
// change or a read turning into a write while the other one writes fail at once) tries again
// after a pause, doubled each time, until it succeeds or its patience has gone; any other
// failure ends it at once.
struct HeldRow {
  const char* name;
  std::vector<int> failures;  // the codes the attempts fail with before one succeeds
  bool opens;
  std::vector<std::chrono::milliseconds> pauses;
};

TEST(OpeningAFileAnotherProcessHolds, waitsWhileItIsHeldAndNoLonger) {
  constexpr auto kPatience = 40ms;  // pauses of 5, 10 and 20 ms fit, a fourth of 40 does not
  const HeldRow rows[] = {
      {"busy twice", {SQLiteDatabase::kBusy, SQLiteDatabase::kBusy}, true, {5ms, 10ms}},
      {"locked once", {SQLiteDatabase::kLocked}, true, {5ms}},
      {"damaged", {SQLiteDatabase::kCorrupt}, false, {}},
      {"held beyond the patience",
       std::vector<int>(5, SQLiteDatabase::kBusy),
       false,
       {5ms, 10ms, 20ms}},
  };
  for (const HeldRow& row : rows) {
    std::size_t attempts = 0;
    std::vector<std::chrono::milliseconds> pauses;
    const auto attempt = [&] {
      if (attempts < row.failures.size()) {
        throw SQLiteDatabase::Failure("held", row.failures[attempts++]);
      }
      ++attempts;
      return 7;
    };
    const auto pause = [&pauses](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    try {
      EXPECT_EQ(DatabaseFile::whileHeld(attempt, pause, kPatience), 7) << row.name;
      EXPECT_TRUE(row.opens) << row.name;
    } catch (const SQLiteDatabase::Failure& failure) {
      EXPECT_FALSE(row.opens) << row.name;
      EXPECT_EQ(failure.code, row.failures[attempts - 1]) << row.name;
    }
    EXPECT_EQ(pauses, row.pauses) << row.name;
  }
}

// Each attempt may itself wait (SQLite's busy timeout) before it fails held: the patience is
// spent by the clock, those waits included, not by the pauses between attempts alone.
TEST(OpeningAFileAnotherProcessHolds, spendsItsPatienceByTheClock) {
  constexpr auto kAttemptWait = 40ms;  // what a busy timeout takes inside one attempt
  constexpr auto kPatience = 100ms;
  int attempts = 0;
  const auto attempt = [&]() -> int {
    ++attempts;
    std::this_thread::sleep_for(kAttemptWait);
    throw SQLiteDatabase::Failure("database is locked", SQLiteDatabase::kBusy);
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(DatabaseFile::whileHeld(attempt, [](std::chrono::milliseconds) {}, kPatience),
               SQLiteDatabase::Failure);
  EXPECT_LE(attempts, 3) << "attempts of 40 ms each after 100 ms of patience";
  EXPECT_GE(std::chrono::steady_clock::now() - started, kAttemptWait * attempts);
}

}  // namespace
}  // namespace mivora
