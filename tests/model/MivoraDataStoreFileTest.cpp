#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountedReads.h"
#include "NamedRows.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Fatal.h"
#include "core/runtime/Text.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/Eventually.h"
#include "platform/Paths.h"
#include "runtime/FailureLines.h"
#include "store/HeldDatabase.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Date kStart = dateFromSecondsSince1970(1'700'000'000);

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Changes the database behind the store's back, as another program could.
void runSql(const fs::path& file, const char* sql) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
  char* message = nullptr;
  const int result = sqlite3_exec(database, sql, nullptr, nullptr, &message);
  EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  EXPECT_EQ(sqlite3_close(database), SQLITE_OK);
}

unsigned permissionBits(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

std::vector<fs::path> filesNamedLike(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Each test works on its own database file under the test home's data folder.
class DataStoreFile : public testing::Test {
 protected:
  void SetUp() override {
    Clock::setShared(clock_);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = paths::xdgDataHome() / "record-store-tests" / name;
    fs::remove_all(folder_);
    file_ = folder_ / "records.sqlite";
  }
  void TearDown() override {
    Clock::setShared(nullptr);
    fs::remove_all(folder_);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  fs::path folder_;
  fs::path file_;
};

TEST_F(DataStoreFile, recordsSurviveAReopen) {
  {
    MivoraDataStore store(file_, clock_);
    store.recordClipboard(" hello ", "Notes", std::nullopt, "Draft", 100);
    store.recordUsage("/a", "file");
    store.recordSearch("budget", "/a", "file", 2, "/b");
    store.updateWindowObservations({{"Notes", "org.gnome.Notes", "Todo"}});
  }
  MivoraDataStore reopened(file_, clock_);
  const auto clipboard = reopened.fetchRecentClipboard(10);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0].content, "hello");
  EXPECT_EQ(clipboard[0].timestamp, kStart);
  EXPECT_EQ(clipboard[0].originApp, "Notes");
  EXPECT_EQ(clipboard[0].sourceUrl, std::nullopt);
  EXPECT_EQ(clipboard[0].windowTitle, "Draft");
  EXPECT_EQ(reopened.fetchUsageCounts().at("/a"), 1);
  EXPECT_THAT(reopened.fetchChoiceRecords(),
              testing::ElementsAre(ChoiceRecord{"budget", "/a", kStart}));
  ASSERT_EQ(reopened.fetchWindowObservations().size(), 1u);
  EXPECT_EQ(reopened.fetchWindowObservations()[0].bundleId, "org.gnome.Notes");
}

TEST_F(DataStoreFile, chosenAddressesAreKeptWithoutTheirSecrets) {
  // A browser tab of the window source names its address in its id; a visit's id ends in it.
  const std::string tab =
      "tab::firefox.desktop::|Inbox||https://ann:pwZq47@mail.example.org/inbox?access_token=tkZq47"
      "&folder=2#sig=sgZq47";
  const std::string visit =
      "visit::Firefox::default::1700000000.0::https://example.org/reset?code=cdZq47&lang=en";
  {
    MivoraDataStore store(file_, clock_);
    store.recordUsage(tab, "window");
    store.recordSearch("inbox", tab, "window", 1, visit);
  }
  const std::string keptTab = "tab::firefox.desktop::|Inbox||https://ann@mail.example.org/inbox?folder=2";
  const std::string keptVisit = "visit::Firefox::default::1700000000.0::https://example.org/reset?lang=en";
  MivoraDataStore reopened(file_, clock_);
  EXPECT_EQ(reopened.fetchUsageCounts(),
            (std::unordered_map<std::string, std::int64_t>{{keptTab, 1}}));
  ASSERT_TRUE(reopened.fetchUsage(tab));  // asked for by the id as the row has it
  EXPECT_EQ(reopened.fetchUsage(tab)->candidateId, keptTab);
  const auto rows = reopened.fetchSearchHistory(10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].selectedCandidateId, keptTab);
  EXPECT_EQ(rows[0].topCandidateId, keptVisit);
  for (const fs::path& file : filesNamedLike(folder_, "records.sqlite")) {
    EXPECT_EQ(readBytes(file).find("Zq47"), std::string::npos) << file;
  }
}

TEST_F(DataStoreFile, theDefaultStoreIsPrivateAndInTheDataFolder) {
  const fs::path file = paths::dataFolder() / "records.sqlite";
  {
    MivoraDataStore store(/*inMemory=*/false, clock_);
    store.recordClipboard("hello", std::nullopt, std::nullopt, std::nullopt, 100);
    EXPECT_EQ(permissionBits(paths::dataFolder()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(permissionBits(file.string() + suffix), 0600u) << suffix;
    }
    EXPECT_EQ(MivoraDataStore(/*inMemory=*/false, clock_).fetchRecentClipboard(10).size(), 1u);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

TEST_F(DataStoreFile, cachedUsageIsAnsweredUntilTheNextRecordedOpening) {
  MivoraDataStore store(file_, clock_);
  MivoraDataStore otherInstance(file_, clock_);
  EXPECT_TRUE(store.fetchUsageCounts().empty());
  EXPECT_TRUE(store.fetchUsageLastOpened().empty());

  otherInstance.recordUsage("/elsewhere", "file");
  EXPECT_TRUE(store.fetchUsageCounts().empty());
  EXPECT_TRUE(store.fetchUsageLastOpened().empty());

  store.recordUsage("/here", "file");
  EXPECT_EQ(store.fetchUsageCounts(),
            (std::unordered_map<std::string, std::int64_t>{{"/elsewhere", 1}, {"/here", 1}}));
  EXPECT_EQ(store.fetchUsageLastOpened().size(), 2u);
}

TEST_F(DataStoreFile, cachedChoicesAreAnsweredUntilTheNextRecordedOrClearedSearch) {
  MivoraDataStore store(file_, clock_);
  MivoraDataStore otherInstance(file_, clock_);
  store.recordSearch("budget", "/a", "file", 0, std::nullopt);
  EXPECT_EQ(store.choiceCount(), 1u);

  otherInstance.recordSearch("invoice", "/b", "file", 0, std::nullopt);
  EXPECT_EQ(store.fetchChoiceRecords().size(), 1u);
  EXPECT_FALSE(store.fetchQueryAffinities("invoice").contains("/b"));

  clock_->advance(1s);
  store.recordSearch("report", "/c", "file", 0, std::nullopt);
  EXPECT_EQ(store.choiceCount(), 3u);
  EXPECT_TRUE(store.fetchQueryAffinities("invoice").contains("/b"));

  otherInstance.recordSearch("holiday", "/d", "file", 0, std::nullopt);
  store.clearSearchHistory();
  EXPECT_EQ(store.choiceCount(), 0u);
}

// Whether the thread `thread` of this process is asleep in a system call (SQLite's busy
// handler sleeps between its tries on a store another process holds), not waiting on a lock.
bool sleepsInTheKernel(pid_t thread) {
  std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;
#ifdef SYS_nanosleep
  if (number == SYS_nanosleep) return true;
#endif
  return number == SYS_clock_nanosleep;
}

// A write waiting on a store another process holds (a backup's transaction) holds up no read
// the caches answer: the counts, dates and choices the panel's ranking reads meanwhile.
TEST_F(DataStoreFile, cachedAnswersDoNotWaitForAWriteWaitingOnAHeldStore) {
  MivoraDataStore store(file_, clock_);
  store.recordUsage("/kept", "file");
  store.recordSearch("budget", "/kept", "file", 0, std::nullopt);
  const auto counts = store.fetchUsageCounts();
  const auto dates = store.fetchUsageLastOpened();
  ASSERT_EQ(store.choiceCount(), 1u);

  storetest::HeldDatabase holder(file_);
  ASSERT_TRUE(holder.held());
  std::atomic<pid_t> writerThread = 0;
  std::thread writer([&] {
    writerThread = ::gettid();
    store.updateWindowObservations({{"Notes", std::nullopt, "Todo"}});
  });
  ASSERT_TRUE(platformtest::eventually(
      [&] { return writerThread != 0 && sleepsInTheKernel(writerThread); }));

  EXPECT_EQ(store.fetchUsageCounts(), counts);
  EXPECT_EQ(store.fetchUsageLastOpened(), dates);
  EXPECT_EQ(store.fetchChoiceRecords().size(), 1u);
  EXPECT_EQ(store.choiceCount(), 1u);
  EXPECT_TRUE(store.fetchQueryAffinities("budget").contains("/kept"));
  EXPECT_TRUE(sleepsInTheKernel(writerThread)) << "the reads waited until the write gave up";
  holder.release();
  writer.join();
  EXPECT_EQ(store.fetchWindowObservations().size(), 1u);
}

// --- failed saves (provoked by a trigger that refuses the write) ---

TEST_F(DataStoreFile, clipboardTextThatFailsToSaveReturnsNoId) {
  MivoraDataStore store(file_, clock_);
  const auto stored = store.recordClipboard("kept", std::nullopt, std::nullopt, std::nullopt, 100);
  runSql(file_,
         "CREATE TRIGGER refuse BEFORE INSERT ON ClipboardEntry BEGIN SELECT RAISE(ABORT, "
         "'refused'); END");

  EXPECT_EQ(store.recordClipboard("new", std::nullopt, std::nullopt, std::nullopt, 100),
            std::nullopt);
  EXPECT_EQ(store.recordClipboard("kept", std::nullopt, std::nullopt, std::nullopt, 100), stored);
  EXPECT_EQ(store.fetchRecentClipboard(10).size(), 1u);
}

TEST_F(DataStoreFile, failedWindowUpdateSavesNoneOfItsWindows) {
  MivoraDataStore store(file_, clock_);
  runSql(file_,
         "CREATE TRIGGER refuse BEFORE INSERT ON WindowObservation WHEN NEW.appName = 'Refused' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  store.updateWindowObservations({{"Notes", std::nullopt, "Todo"}, {"Refused", std::nullopt, "X"}});
  EXPECT_TRUE(store.fetchWindowObservations().empty());
}

TEST_F(DataStoreFile, failedUsageSaveStillDropsTheCachedCounts) {
  MivoraDataStore store(file_, clock_);
  MivoraDataStore otherInstance(file_, clock_);
  EXPECT_TRUE(store.fetchUsageCounts().empty());
  otherInstance.recordUsage("/elsewhere", "file");
  runSql(file_,
         "CREATE TRIGGER refuse BEFORE INSERT ON CandidateUsage BEGIN SELECT RAISE(ABORT, "
         "'refused'); END");

  store.recordUsage("/here", "file");
  EXPECT_EQ(store.fetchUsageCounts(),
            (std::unordered_map<std::string, std::int64_t>{{"/elsewhere", 1}}));
}

// --- long copies ---

constexpr std::size_t kSearchedCharacters = ClipboardCandidateProvider::kSearchedCharacters;
constexpr std::size_t kMegabyte = 1 << 20;

// A copy of `bytes` bytes of log lines, numbered so that no two copies are alike, with no white
// space at its ends (it is stored as it is).
std::string logCopy(int number, std::size_t bytes) {
  std::string text = "Copy " + std::to_string(number) + " of the build log\n";
  while (text.size() < bytes) {
    text += "2026-12-15 04:12:07 INFO worker served request " + std::to_string(text.size()) +
            " in 12 ms\n";
  }
  text.resize(bytes);
  text.back() = '.';
  return text;
}

std::optional<std::string> keep(MivoraDataStore& store, const std::string& text) {
  return store.recordClipboard(text, std::nullopt, std::nullopt, std::nullopt, 100);
}

// The bytes a request reads to list a history of ten copies of `bytes` each, from a store
// opened afresh (so nothing is in its page cache), as a request lists them.
std::uint64_t bytesReadToListTenCopiesOf(const fs::path& folder, std::size_t bytes,
                                         const std::shared_ptr<ManualClock>& clock) {
  const fs::path file = folder / "records.sqlite";
  {
    MivoraDataStore store(file, clock);
    for (int number = 0; number < 10; ++number) keep(store, logCopy(number, bytes));
  }
  testenv::CountedReads reads(folder);
  MivoraDataStore store(file, clock);
  reads.reset();
  const auto listed = store.fetchRecentClipboard(ClipboardCandidateProvider::kMaxEntries,
                                                 kSearchedCharacters);
  EXPECT_EQ(listed.size(), 10u);
  for (const ClipboardEntry& entry : listed) EXPECT_EQ(entry.content.size(), kSearchedCharacters);
  return reads.bytes();
}

TEST_F(DataStoreFile, listingTheHistoryReadsABoundedPartOfEachCopy) {
  const std::uint64_t ofOpenings =
      bytesReadToListTenCopiesOf(folder_ / "openings", kSearchedCharacters, clock_);
  const std::uint64_t ofLogs = bytesReadToListTenCopiesOf(folder_ / "logs", kMegabyte, clock_);
  RecordProperty("bytesReadForTenCopiesOfTheOpening", std::to_string(ofOpenings));
  RecordProperty("bytesReadForTenCopiesOf1MB", std::to_string(ofLogs));
  EXPECT_LT(ofLogs, 2 * ofOpenings)
      << "ten copies of 1 MB cost " << ofLogs << " bytes, ten of what a request reads "
      << ofOpenings;
}

TEST_F(DataStoreFile, aRepeatedLargeCopyIsFoundWithoutReadingTheStoredCopies) {
  const std::string log = logCopy(1, kMegabyte);
  std::optional<std::string> first;
  {
    MivoraDataStore store(file_, clock_);
    first = keep(store, log);
    clock_->advance(1s);
    keep(store, logCopy(2, kMegabyte));
  }
  testenv::CountedReads reads(folder_);
  MivoraDataStore store(file_, clock_);
  clock_->advance(1s);
  reads.reset();
  ASSERT_TRUE(first);
  EXPECT_EQ(keep(store, " \n" + log + "\n\t"), first);
  EXPECT_LT(reads.bytes(), log.size() / 4) << "the stored copies were read to compare them";

  auto entries = store.fetchRecentClipboard(10, kSearchedCharacters);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, *first);
  EXPECT_EQ(entries[0].timestamp, kStart + 2s);
  EXPECT_EQ(entries[0].charCount, static_cast<std::int64_t>(log.size()));
  EXPECT_EQ(store.fetchClipboardContent(*first), log);

  // The same length, one character apart: another copy.
  std::string changed = log;
  changed[changed.size() / 2] = '#';
  EXPECT_NE(keep(store, changed), first);
  EXPECT_EQ(store.fetchRecentClipboard(10, kSearchedCharacters).size(), 3u);
}

// One clipboard entry as the earlier version of the program stored it.
struct EarlierCopy {
  std::string id;
  std::string content;
  double timestamp;
  std::optional<std::string> originApp;
  std::optional<std::string> windowTitle;
};

void bindOptional(sqlite3_stmt* statement, int parameter, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, parameter, text->c_str(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, parameter);
  }
}

// A store as the earlier version of the program left it (schema 1.0.0, each copy whole in the
// clipboard table's second column), with the copies, one usage count and one search.
void writeEarlierStore(const fs::path& file, const std::vector<EarlierCopy>& copies) {
  fs::create_directories(file.parent_path());
  runSql(file,
         "PRAGMA journal_mode = WAL;"
         "CREATE TABLE meta (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL);"
         "CREATE TABLE ClipboardEntry (id TEXT NOT NULL PRIMARY KEY, content TEXT NOT NULL, "
         "timestamp REAL NOT NULL, charCount INTEGER NOT NULL, originApp TEXT, sourceUrl TEXT, "
         "windowTitle TEXT);"
         "CREATE TABLE CandidateUsage (candidateId TEXT NOT NULL PRIMARY KEY, candidateType TEXT "
         "NOT NULL, openCount INTEGER NOT NULL, lastOpenedAt REAL NOT NULL);"
         "CREATE TABLE SearchHistory (id TEXT NOT NULL PRIMARY KEY, query TEXT NOT NULL, "
         "selectedCandidateId TEXT, candidateType TEXT, timestamp REAL NOT NULL, selectedRank "
         "INTEGER, topCandidateId TEXT);"
         "CREATE TABLE WindowObservation (id TEXT NOT NULL PRIMARY KEY, appName TEXT NOT NULL, "
         "bundleId TEXT, windowTitle TEXT NOT NULL, lastObservedAt REAL NOT NULL);"
         "INSERT INTO meta (key, value) VALUES ('schemaVersion', '1.0.0');"
         "INSERT INTO CandidateUsage VALUES ('/a', 'file', 2, 1700000000);"
         "INSERT INTO SearchHistory VALUES ('S1', 'budget', '/a', 'file', 1700000000, 0, NULL);");
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(database,
                               "INSERT INTO ClipboardEntry (id, content, timestamp, charCount, "
                               "originApp, sourceUrl, windowTitle) VALUES (?, ?, ?, ?, ?, NULL, ?)",
                               -1, &insert, nullptr),
            SQLITE_OK);
  for (const EarlierCopy& copy : copies) {
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, copy.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, copy.content.data(), static_cast<int>(copy.content.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, copy.timestamp);
    sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(text::graphemeCount(copy.content)));
    bindOptional(insert, 5, copy.originApp);
    bindOptional(insert, 6, copy.windowTitle);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  }
  sqlite3_finalize(insert);
  EXPECT_EQ(sqlite3_close(database), SQLITE_OK);
}

TEST_F(DataStoreFile, anEarlierStoreIsUpgradedWithEveryCopyWhole) {
  std::string longCopy = "Notes of the trip\n";
  while (longCopy.size() < 600 * 1000) longCopy += "Café ✓ naïve 𝄞 façade; ";
  longCopy += "end";
  // Listed newest first, and of two copied at the same time the one stored last first.
  const std::vector<EarlierCopy> copies = {
      {"C0000000-0000-4000-8000-000000000001", "world", 1'700'000'200, std::nullopt, std::nullopt},
      {"B0000000-0000-4000-8000-000000000002", "hello", 1'700'000'200, "Notes", "Draft"},
      {"A0000000-0000-4000-8000-000000000003", longCopy, 1'700'000'100, "Text Editor",
       std::nullopt},
  };
  writeEarlierStore(file_, {copies[2], copies[1], copies[0]});

  const testenv::FailureLines failures;
  testenv::CountedReads reads(folder_);
  {
    MivoraDataStore store(file_, clock_);
    for (const std::string& line : failures.lines()) {
      EXPECT_FALSE(line.starts_with("records store: ")) << line;
    }
    EXPECT_TRUE(filesNamedLike(folder_, "records.sqlite.corrupt-").empty());

    const auto entries = store.fetchRecentClipboard(10);
    ASSERT_EQ(entries.size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(copies[i].id);
      EXPECT_EQ(entries[i].id, copies[i].id);
      EXPECT_EQ(entries[i].content, copies[i].content);
      EXPECT_TRUE(entries[i].contentIsWhole);
      EXPECT_EQ(entries[i].timestamp, dateFromSecondsSince1970(copies[i].timestamp));
      EXPECT_EQ(entries[i].charCount,
                static_cast<std::int64_t>(text::graphemeCount(copies[i].content)));
      EXPECT_EQ(entries[i].originApp, copies[i].originApp);
      EXPECT_EQ(entries[i].sourceUrl, std::nullopt);
      EXPECT_EQ(entries[i].windowTitle, copies[i].windowTitle);
      EXPECT_EQ(store.fetchClipboardContent(copies[i].id), copies[i].content);
    }
    EXPECT_EQ(store.fetchUsageCounts(),
              (std::unordered_map<std::string, std::int64_t>{{"/a", 2}}));
    EXPECT_EQ(store.choiceCount(), 1u);
    // A copy stored by the earlier version is still the one a repeat refreshes.
    clock_->advance(1000s);
    EXPECT_EQ(keep(store, longCopy), copies[2].id);
  }

  MivoraDataStore nextRun(file_, clock_);
  reads.reset();
  const auto listed = nextRun.fetchRecentClipboard(10, kSearchedCharacters);
  EXPECT_LT(reads.bytes(), longCopy.size() / 4) << "a request reads the whole long copy";
  ASSERT_EQ(listed.size(), copies.size());
  EXPECT_EQ(listed[0].id, copies[2].id);
  EXPECT_FALSE(listed[0].contentIsWhole);
  EXPECT_TRUE(longCopy.starts_with(listed[0].content));
  EXPECT_EQ(text::codePoints(listed[0].content).size(), kSearchedCharacters);
  EXPECT_EQ(nextRun.fetchClipboardContent(copies[2].id), longCopy);
}

// The bytes of the store's files on disk: the database, its log and the log's index.
std::uintmax_t bytesOnDisk(const fs::path& file) {
  std::uintmax_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(file.string() + suffix, missing);
    if (!missing) bytes += size;
  }
  return bytes;
}

// The store does not lie on the disk twice: after the upgrade of an earlier store, after a
// large copy and once the copies are cleared, its files stay within a small multiple of what
// it holds, and before the program ends its log is emptied.
TEST_F(DataStoreFile, theStoreLiesOnTheDiskOnce) {
  std::vector<EarlierCopy> copies;
  for (int number = 0; number < 4; ++number) {
    copies.push_back({"A0000000-0000-4000-8000-00000000000" + std::to_string(number),
                      logCopy(number, 4 * kMegabyte), 1'700'000'000.0 + number, std::nullopt,
                      std::nullopt});
  }
  writeEarlierStore(file_, copies);
  std::uintmax_t held = 16 * kMegabyte;
  MivoraDataStore store(file_, clock_);
  EXPECT_LT(bytesOnDisk(file_), held + held / 4) << "after the upgrade";
  EXPECT_EQ(store.fetchClipboardContent(copies[3].id), copies[3].content);

  ASSERT_TRUE(keep(store, logCopy(9, 16 * kMegabyte)));
  held += 16 * kMegabyte;
  EXPECT_LT(bytesOnDisk(file_), held + held / 4) << "after a large copy";

  ASSERT_TRUE(store.clearClipboardHistory());
  EXPECT_LT(bytesOnDisk(file_), kMegabyte) << "after the history was cleared";

  store.recordUsage("/a", "file");
  store.emptyLog();
  EXPECT_EQ(fs::file_size(file_.string() + "-wal"), 0u);
  EXPECT_EQ(store.fetchUsageCounts(), (std::unordered_map<std::string, std::int64_t>{{"/a", 3}}));
}

// --- unreadable and unopenable stores ---

struct UnreadableRow {
  const char* name;
  // Spoils the store file (a valid store exists when it runs).
  std::function<void(const fs::path&)> spoil;
};

class DataStoreUnreadableFile : public DataStoreFile,
                                public testing::WithParamInterface<UnreadableRow> {};

TEST_P(DataStoreUnreadableFile, isMovedAsideAndReplacedByAFreshStore) {
  {
    MivoraDataStore store(file_, clock_);
    store.recordClipboard("old", std::nullopt, std::nullopt, std::nullopt, 100);
  }
  GetParam().spoil(file_);
  const std::string spoiledBytes = readBytes(file_);

  const testenv::FailureLines failures;
  MivoraDataStore store(file_, clock_);

  std::vector<std::string> noted = failures.lines();
  std::erase_if(noted, [](const std::string& line) {
    return !line.starts_with("records store: ");
  });
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_THAT(noted.front(), testing::HasSubstr("moved to"));
  const auto aside = filesNamedLike(folder_, "records.sqlite.corrupt-20231114T221320Z");
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(readBytes(aside.front()), spoiledBytes);

  EXPECT_TRUE(store.fetchRecentClipboard(10).empty());
  EXPECT_TRUE(
      store.recordClipboard("fresh", std::nullopt, std::nullopt, std::nullopt, 100).has_value());
  EXPECT_EQ(store.fetchRecentClipboard(10).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    DataStoreFile, DataStoreUnreadableFile,
    testing::Values(UnreadableRow{"NotADatabase",
                                  [](const fs::path& file) {
                                    std::string garbage;
                                    for (int i = 0; i < 400; ++i) garbage += "not a database ";
                                    writeBytes(file, garbage);
                                  }},
                    UnreadableRow{
                        "OtherSchemaVersion",
                        [](const fs::path& file) {
                          runSql(file,
                                 "UPDATE meta SET value = '2.0.0' WHERE key = 'schemaVersion'");
                        }},
                    UnreadableRow{"TableWithOtherColumns",
                                  [](const fs::path& file) {
                                    runSql(file, "ALTER TABLE SearchHistory ADD COLUMN extra TEXT");
                                  }},
                    UnreadableRow{"AnotherProgramsDatabase",
                                  [](const fs::path& file) {
                                    fs::remove(file);
                                    runSql(file, "CREATE TABLE notes (body TEXT)");
                                  }}),
    rowName);

TEST_F(DataStoreFile, movesTheWriteAheadLogAsideWithTheDatabase) {
  fs::create_directories(folder_);
  writeBytes(file_, std::string(4096, 'x'));
  writeBytes(file_.string() + "-wal", "old log");

  MivoraDataStore store(file_, clock_);

  const fs::path aside = file_.string() + ".corrupt-20231114T221320Z";
  EXPECT_EQ(readBytes(aside), std::string(4096, 'x'));
  EXPECT_EQ(readBytes(aside.string() + "-wal"), "old log");
}

TEST_F(DataStoreFile, aSecondRecoveryInTheSameSecondKeepsTheFirst) {
  fs::create_directories(folder_);
  for (const char* garbage : {"first garbage", "second garbage"}) {
    writeBytes(file_, std::string(garbage) + std::string(4096, ' '));
    MivoraDataStore store(file_, clock_);
  }

  const auto aside = filesNamedLike(folder_, "records.sqlite.corrupt-");
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_THAT(readBytes(aside[0]), testing::StartsWith("first garbage"));
  EXPECT_THAT(readBytes(aside[1]), testing::StartsWith("second garbage"));
}

struct UnopenableRow {
  const char* name;
  // Makes `file` impossible to open as a database.
  std::function<void(const fs::path& folder, const fs::path& file)> block;
};

class DataStoreUnopenableFile : public DataStoreFile,
                                public testing::WithParamInterface<UnopenableRow> {};

TEST_P(DataStoreUnopenableFile, stopsTheProgramWithoutMovingAnythingAside) {
  GetParam().block(folder_, file_);
  try {
    MivoraDataStore store(file_, clock_);
    FAIL() << "the store opened";
  } catch (const FatalError& error) {
    EXPECT_THAT(error.what(),
                testing::StartsWith("Initialising the record store's container failed: "));
  }
  if (fs::is_directory(folder_)) {
    EXPECT_TRUE(filesNamedLike(folder_, "records.sqlite.corrupt-").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(DataStoreFile, DataStoreUnopenableFile,
                         testing::Values(UnopenableRow{"DataFolderIsAFile",
                                                       [](const fs::path& folder, const fs::path&) {
                                                         fs::create_directories(
                                                             folder.parent_path());
                                                         writeBytes(folder, "a file");
                                                       }}),
                         rowName);

}  // namespace
}  // namespace mivora
