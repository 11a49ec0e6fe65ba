#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DamagedDatabase.h"
#include "NamedRows.h"
#include "capture/EvidenceTestSupport.h"
#include "core/capture/EvidenceIndex.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "runtime/FailureLines.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using capturetest::documentEvent;
using capturetest::idsOf;
using capturetest::kNow;
using namespace std::chrono_literals;

const IndexPolicy& policy() { return IndexPolicy::defaultPolicy(); }

EvidenceQuery everything() { return EvidenceQuery{.limit = EvidenceQuery::kMaximumLimit}; }

EvidenceQuery forTerms(std::set<std::string> terms) {
  return EvidenceQuery{.terms = std::move(terms), .limit = 100};
}

fs::perms modeOf(const fs::path& file) {
  return fs::status(file).permissions() & fs::perms::mask;
}

class EvidenceIndexFile : public testing::Test {
 protected:
  fs::path file() const { return folder_ / "Mivora" / "evidence-v1.sqlite"; }
  storetest::ScratchFolder folder_;
};

TEST_F(EvidenceIndexFile, skippedRecordsCreateNoFile) {
  EvidenceIndex index(file());
  const struct {
    const char* why;
    MivoraEvidenceEvent event;
  } cases[] = {
      {"starts after now", documentEvent("a", kNow + 1s, "/tmp/a.txt")},
      {"ends after now",
       [] {
         auto event = documentEvent("b", kNow - 10s, "/tmp/b.txt");
         event.end = kNow + 1s;
         return event;
       }()},
      {"ended beyond retention", documentEvent("c", kNow - 7 * 24h - 1s, "/tmp/c.txt")},
      {"sensitive file name", documentEvent("d", kNow - 1s, "/x/key.pem")},
      {"sensitive title without document",
       [] {
         auto event = documentEvent("e", kNow - 1s, "");
         event.documentPath.reset();
         event.title = "id_rsa";
         return event;
       }()},
  };
  for (const auto& c : cases) {
    index.record(c.event, policy(), kNow);
    EXPECT_FALSE(fs::exists(file())) << c.why;
  }
  index.record(std::vector<MivoraEvidenceEvent>{}, policy(), kNow);
  EXPECT_FALSE(fs::exists(file())) << "an empty list";
}

TEST_F(EvidenceIndexFile, databaseAndItsCompanionsArePrivate) {
  EvidenceIndex index(file());
  index.record(documentEvent("a", kNow - 1min, "/tmp/a.txt"), policy(), kNow);
  ASSERT_TRUE(fs::exists(file()));
  EXPECT_EQ(modeOf(file().parent_path()), fs::perms::owner_all);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path path = file().string() + suffix;
    ASSERT_TRUE(fs::exists(path)) << suffix;
    EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write) << suffix;
  }
}

TEST_F(EvidenceIndexFile, unopenableFileFailsAndIsRetried) {
  // The data folder is a regular file: nothing can be made in it.
  fs::create_directories(file().parent_path().parent_path());
  std::ofstream(file().parent_path()) << "not a folder";
  EvidenceIndex index(file());
  EXPECT_THROW(index.count(), EvidenceIndexError);
  fs::remove(file().parent_path());
  EXPECT_EQ(index.count(), 0) << "the next operation opens again";
}

struct OtherStoreRow {
  const char* name;
  std::function<void(const fs::path& file)> make;
};

class EvidenceIndexOtherStore : public EvidenceIndexFile,
                                public testing::WithParamInterface<OtherStoreRow> {};

TEST_P(EvidenceIndexOtherStore, isMovedAsideOnceWithALineAndAFreshStoreAnswers) {
  fs::create_directories(file().parent_path());
  GetParam().make(file());
  const testenv::FailureLines failures;
  EvidenceIndex index(file());
  index.record(documentEvent("a", kNow - 1min, "/tmp/a.txt"), policy(), kNow);
  EXPECT_EQ(idsOf(index.query(everything(), policy(), kNow)), std::vector<std::string>{"a"});
  EXPECT_EQ(index.count(), 1);

  std::vector<std::string> noted = failures.lines();
  std::erase_if(noted, [](const std::string& line) {
    return !line.starts_with("evidence store: ");
  });
  ASSERT_EQ(noted.size(), 1u) << testing::PrintToString(noted);
  EXPECT_NE(noted.front().find("moved to " + file().string() + ".corrupt-"), std::string::npos)
      << noted.front();
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    setAside += entry.path().filename().string().starts_with("evidence-v1.sqlite.corrupt-");
  EXPECT_GE(setAside, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EvidenceIndexFile, EvidenceIndexOtherStore,
    testing::Values(
        OtherStoreRow{"FolderInPlace", [](const fs::path& file) { fs::create_directories(file); }},
        OtherStoreRow{"OtherColumns",
                      [](const fs::path& file) {
                        SQLiteDatabase other(file.string());
                        other.execute(
                            "CREATE TABLE evidence_events (id TEXT PRIMARY KEY, seen REAL);"
                            "INSERT INTO evidence_events VALUES ('kept', 1);");
                      }},
        OtherStoreRow{"ColumnMissing",
                      [](const fs::path& file) {
                        {
                          EvidenceIndex older(file);
                          older.count();
                        }
                        SQLiteDatabase other(file.string());
                        other.execute("ALTER TABLE evidence_events DROP COLUMN terms");
                      }}),
    rowName);

TEST_F(EvidenceIndexFile, fileThatIsNoDatabaseIsMovedAsideOnce) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << std::string(4096, 'x');
  const testenv::FailureLines failures;
  EvidenceIndex index(file());
  index.record(documentEvent("a", kNow - 1min, "/tmp/a.txt"), policy(), kNow);
  EXPECT_EQ(index.count(), 1);
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    setAside += entry.path().filename().string().starts_with("evidence-v1.sqlite.corrupt-");
  EXPECT_EQ(setAside, 1);
  std::vector<std::string> noted = failures.lines();
  std::erase_if(noted, [](const std::string& line) {
    return !line.starts_with("evidence store: ");
  });
  ASSERT_EQ(noted.size(), 1u) << "the failure log tells where the store went";
  EXPECT_TRUE(noted.front().starts_with("evidence store: ")) << noted.front();
  EXPECT_NE(noted.front().find("moved to " + file().string() + ".corrupt-"), std::string::npos)
      << noted.front();
}

TEST_F(EvidenceIndexFile, tableDamagedWhileOpenIsMovedAsideAndMadeAnew) {
  {
    EvidenceIndex writer(file());
    writer.record(documentEvent("a", kNow - 1min, "/tmp/a.txt"), policy(), kNow);
  }
  testenv::damageTable(file(), "evidence_events");
  EvidenceIndex index(file());
  EXPECT_THROW(index.query(everything(), policy(), kNow), EvidenceIndexError);
  index.record(documentEvent("b", kNow - 1min, "/tmp/b.txt"), policy(), kNow);
  EXPECT_EQ(idsOf(index.query(everything(), policy(), kNow)), std::vector<std::string>{"b"});
}

TEST_F(EvidenceIndexFile, writeWithClockBehindKeepsNewerRows) {
  EvidenceIndex index(file());
  index.record(documentEvent("recent", kNow - 1h, "/tmp/recent.txt"), policy(), kNow);
  // A fresh store (a new run) whose first write comes with a clock a year behind.
  EvidenceIndex behind(file());
  const Date yearBack = kNow - 365 * 24h;
  behind.record(documentEvent("old", yearBack - 1min, "/tmp/old.txt"), policy(), yearBack);
  EXPECT_EQ(behind.count(), 2);
  EXPECT_EQ(behind.deleteExpired(yearBack), 0);
  EXPECT_EQ(idsOf(behind.query(everything(), policy(), yearBack)), std::vector<std::string>{"old"})
      << "future rows are kept, never returned";
}

// --- In memory ---

class EvidenceIndexMemory : public testing::Test {
 protected:
  EvidenceIndex index_{":memory:"};
};

TEST_F(EvidenceIndexMemory, sameIdKeepsOneRowWithTheSecondValues) {
  index_.record(documentEvent("a", kNow - 2min, "/tmp/a.txt", "first"), policy(), kNow);
  index_.record(documentEvent("a", kNow - 1min, "/tmp/a.txt", "second"), policy(), kNow);
  const auto found = index_.query(everything(), policy(), kNow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "second");
}

TEST_F(EvidenceIndexMemory, uuidIdsBecomeTheDerivedKey) {
  auto first = documentEvent("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", kNow - 1s, "/tmp/a.txt");
  auto second = documentEvent("f0e1d2c3-b4a5-9687-7869-5a4b3c2d1e0f", kNow - 1s, "/tmp/a.txt");
  auto kept = documentEvent("not-a-uuid", kNow - 1s, "/tmp/a.txt");
  index_.record({first, second, kept}, policy(), kNow);
  const std::string key =
      "mivoraAction:opened:" +
      std::to_string(static_cast<std::int64_t>(secondsSince1970(kNow - 1s) * 1000)) + ":/tmp/a.txt";
  auto ids = idsOf(index_.query(everything(), policy(), kNow));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{key, "not-a-uuid"}));
}

TEST_F(EvidenceIndexMemory, longFieldsAreCutToTheirLimits) {
  auto event = documentEvent("a", kNow - 1s, "/tmp/a.txt", std::string(3000, 't'));
  event.appName = std::string(200, 'n');
  event.sourceURL = "https://example.com/" + std::string(5000, 'u');
  index_.record(event, policy(), kNow);
  const auto found = index_.query(everything(), policy(), kNow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title->size(), 512u);
  EXPECT_EQ(found[0].appName->size(), 96u);
  EXPECT_EQ(found[0].sourceURL->size(), 4096u);
}

TEST_F(EvidenceIndexMemory, termsMatchWholeFoldedWords) {
  auto cafe = documentEvent("cafe", kNow - 3min, "/tmp/menu.txt", "CAFÉ menu");
  auto report = documentEvent("report", kNow - 2min, "/tmp/q3.txt", "Quarterly report");
  auto resume = documentEvent("resume", kNow - 1min, "/tmp/cv.txt", "Résumé 2025");
  index_.record({cafe, report, resume}, policy(), kNow);

  const struct {
    std::set<std::string> terms;
    std::vector<std::string> found;
  } cases[] = {
      {{"café"}, {"cafe"}},
      {{"cafe"}, {"cafe"}},
      {{"ÉCOLE", "résumé"}, {"resume"}},
      {{"RESUME"}, {"resume"}},
      {{"rep"}, {}},
      {{"report"}, {"report"}},
      {{"menu", "report"}, {"report", "cafe"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idsOf(index_.query(forTerms(c.terms), policy(), kNow)), c.found)
        << *c.terms.begin();
}

TEST_F(EvidenceIndexMemory, onlySixteenSortedTermsReachThePrefilter) {
  auto event = documentEvent("z", kNow - 1s, "/tmp/z.txt", "zebra");
  index_.record(event, policy(), kNow);
  std::set<std::string> terms = {"zebra"};
  for (char c = 'a'; c < 'a' + 16; ++c) terms.insert(std::string(2, c));
  EXPECT_TRUE(index_.query(forTerms(terms), policy(), kNow).empty()) << "17 terms";
  terms.erase("aa");
  EXPECT_EQ(idsOf(index_.query(forTerms(terms), policy(), kNow)), std::vector<std::string>{"z"});
}

TEST_F(EvidenceIndexMemory, filtersNarrowTheAnswerNewestFirst) {
  auto opened = documentEvent("opened", kNow - 3min, "/tmp/a.txt");
  auto viewed = documentEvent("viewed", kNow - 2min, "/tmp/b.txt");
  viewed.kind = MivoraActivity::Kind::viewed;
  viewed.source = EvidenceSource::preview;
  viewed.strength = EvidenceStrength::previewed;
  auto untyped = documentEvent("untyped", kNow - 1min, "/tmp/c.txt");
  untyped.resourceType.reset();
  untyped.source = EvidenceSource::clipboard;
  untyped.strength = EvidenceStrength::clipboardCapture;
  auto old = documentEvent("old", kNow - 8 * 24h, "/tmp/d.txt");
  index_.record({opened, viewed, untyped}, policy(), kNow);
  index_.record(old, policy(), kNow - 8 * 24h + 1min);

  const struct {
    const char* name;
    EvidenceQuery query;
    std::vector<std::string> found;
  } cases[] = {
      {"no range: the retention up to now", everything(), {"untyped", "viewed", "opened"}},
      {"range", {.range = DateInterval{kNow - 9 * 24h, kNow - 7 * 24h}}, {"old"}},
      {"kind", {.activities = {MivoraActivity::Kind::viewed}}, {"viewed"}},
      {"resource type", {.resourceTypes = {SearchCandidateType::file}}, {"viewed", "opened"}},
      {"source", {.sources = {EvidenceSource::clipboard}}, {"untyped"}},
      {"strength", {.minimumStrength = EvidenceStrength::previewed}, {"viewed", "opened"}},
      {"limit", {.limit = 1}, {"untyped"}},
      {"limit 0 is 1", {.limit = 0}, {"untyped"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idsOf(index_.query(c.query, policy(), kNow)), c.found) << c.name;
}

TEST_F(EvidenceIndexMemory, excludedDocumentsAreNeitherStoredNorReturned) {
  const IndexPolicy excluding({"/tmp/private"}, {}, IndexPolicy::defaultSensitivePatterns());
  index_.record(documentEvent("in", kNow - 2s, "/tmp/private/a.txt"), excluding, kNow);
  index_.record(documentEvent("later", kNow - 1s, "/tmp/later/a.txt"), policy(), kNow);
  EXPECT_EQ(index_.count(), 1);
  const IndexPolicy excludingLater({"/tmp/later"}, {}, IndexPolicy::defaultSensitivePatterns());
  EXPECT_TRUE(index_.query(everything(), excludingLater, kNow).empty());
}

TEST_F(EvidenceIndexMemory, failingRecordRollsTheListBack) {
  auto tooBig = documentEvent("c", kNow - 1s, "/tmp/c.txt");
  tooBig.terms = MivoraEvidenceEvent::boundedTerms(
      std::vector<std::string>(MivoraEvidenceEvent::kMaximumTerms, std::string(96, 'w')));
  try {
    index_.record({documentEvent("a", kNow - 3s, "/tmp/a.txt"),
                   documentEvent("b", kNow - 2s, "/tmp/b.txt"), tooBig},
                  policy(), kNow);
    FAIL() << "terms beyond the length limit";
  } catch (const EvidenceIndexError& error) {
    EXPECT_NE(std::string(error.what()).find("too big"), std::string::npos) << error.what();
  }
  EXPECT_EQ(index_.count(), 0);
}

// A small cap shows what the default one does to a hundred thousand rows.
TEST_F(EvidenceIndexMemory, rowsBeyondTheCapLoseTheOldest) {
  constexpr std::int64_t kCap = 500;
  EvidenceIndex index(":memory:", EvidenceIndex::kDefaultRetention, kCap);
  std::vector<MivoraEvidenceEvent> events;
  for (int i = 0; i < kCap; ++i)
    events.push_back(documentEvent("e" + std::to_string(i), kNow - 24h + i * 1ms, "/tmp/e.txt"));
  index.record(events, policy(), kNow);
  EXPECT_EQ(index.count(), kCap);
  index.record(documentEvent("newest", kNow - 1s, "/tmp/n.txt"), policy(), kNow);
  EXPECT_EQ(index.count(), kCap);
  const auto oldest = index.query({.range = DateInterval{kNow - 25h, kNow - 24h}}, policy(), kNow);
  EXPECT_TRUE(oldest.empty()) << "e0 is gone";
}

TEST_F(EvidenceIndexMemory, countAndClearBySource) {
  auto preview = documentEvent("p", kNow - 1s, "/tmp/p.txt");
  preview.source = EvidenceSource::preview;
  EXPECT_EQ(index_.count(), 0);
  index_.record({documentEvent("a", kNow - 2s, "/tmp/a.txt"), preview}, policy(), kNow);
  EXPECT_EQ(index_.count(EvidenceSource::preview), 1);
  index_.clear(EvidenceSource::preview);
  EXPECT_EQ(index_.count(), 1);
  index_.clear();
  EXPECT_EQ(index_.count(), 0);
}

TEST_F(EvidenceIndexFile, unreadableRowsAreSkipped) {
  EvidenceIndex index(file());
  index.record(documentEvent("good", kNow - 1min, "/tmp/a.txt"), policy(), kNow);
  {
    SQLiteDatabase raw(file().string());
    const std::string insert =
        "INSERT INTO evidence_events (id,start_time,end_time,kind,source,strength,confidence,"
        "privacy_class) VALUES (?,?,?,?,?,?,1,'localContextOnly')";
    const double at = secondsSince1970(kNow - 30s);
    raw.run(insert, {"kind", at, at, "looked", "activity", 70});
    raw.run(insert, {"source", at, at, "opened", "Activity", 70});
    raw.run(insert, {"strength", at, at, "opened", "activity", 40});
  }
  EXPECT_EQ(idsOf(index.query(everything(), policy(), kNow)), std::vector<std::string>{"good"});
}

}  // namespace
}  // namespace mivora
