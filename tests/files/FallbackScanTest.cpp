#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stop_token>

#include "core/files/FallbackScan.h"
#include "core/store/ProvenanceService.h"
#include "platform/FileEnumerator.h"
#include "files/FileQueryTestSupport.h"

namespace mivora {
namespace {

using filequerytest::FakeProvenance;
using filequerytest::FixtureHome;
using filequerytest::intentFor;
using filequerytest::kBaseInstant;
using filequerytest::titlesOf;
using indexertest::setModified;
using indexertest::writeFile;
using storetest::at;
using Titles = std::vector<std::string>;

Titles sorted(Titles titles) {
  std::ranges::sort(titles);
  return titles;
}

class FallbackScanTest : public ::testing::Test {
 protected:
  std::vector<SearchCandidate> scan(const SearchIntent& intent,
                                    const IndexPolicy& policy = IndexPolicy::defaultPolicy()) {
    return FallbackScan(fixture_.home(), policy, services_).fallbackScan(intent);
  }
  void write(const std::string& relative) { writeFile(fixture_.path(relative), "x"); }
  void writeMany(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) write(folder + "/f" + std::to_string(i) + ".txt");
  }

  FixtureHome fixture_;
  FakeProvenance provenance_;
  FallbackScan::Services services_{.files = platformDefault<FileEnumerator>(),
                                   .provenance = provenance_.service()};
};

TEST_F(FallbackScanTest, eachWellKnownFolderGivesAtMostFortyAndOthersNone) {
  for (const char* folder : {"Downloads", "Desktop", "Documents", "Elsewhere"}) writeMany(folder, 45);
  const auto found = scan(intentFor({}));
  EXPECT_EQ(found.size(), 120u);
  std::map<std::string, int> perFolder;
  for (const SearchCandidate& candidate : found) ++perFolder[*candidate.metadataValue("folder")];
  EXPECT_EQ(perFolder, (std::map<std::string, int>{{"Desktop", 40}, {"Documents", 40}, {"Downloads", 40}}));
}

TEST_F(FallbackScanTest, folderHintWalksOnlyThatFolderOfTheHomeUpToOneHundredTwenty) {
  writeMany("Projects", 130);
  writeMany("Downloads", 5);
  SearchIntent intent = intentFor({});
  intent.folderHint = "Projects";
  const auto found = scan(intent);
  EXPECT_EQ(found.size(), 120u);
  EXPECT_TRUE(std::ranges::all_of(found, [](const SearchCandidate& c) {
    return c.metadataValue("folder") == "Projects";
  }));
}

TEST_F(FallbackScanTest, hintThatIsNotOnePlainFolderNameFindsNothing) {
  writeMany("Downloads", 3);
  write("outside.txt");
  for (const char* hint : {"Missing", "..", ".", "", "Downloads/..", "/etc"}) {
    SearchIntent intent = intentFor({});
    intent.folderHint = hint;
    EXPECT_TRUE(scan(intent).empty()) << '"' << hint << '"';
  }
}

TEST_F(FallbackScanTest, walksTwoLevelsDownSkippingHiddenAndExcludedNames) {
  write("Downloads/top.txt");
  write("Downloads/sub/second.txt");
  write("Downloads/sub/deeper/third.txt");
  write("Downloads/node_modules/pkg.js");
  write("Downloads/build/out.txt");
  write("Downloads/.secret/hidden.txt");
  write("Downloads/.hidden.txt");
  write("Downloads/Photos.photoslibrary/db.txt");
  EXPECT_EQ(sorted(titlesOf(scan(intentFor({"third"})))),
            (Titles{"deeper", "second.txt", "sub", "top.txt"}));
}

TEST_F(FallbackScanTest, listingWithoutWordsOrKindHoldsFilesAndTextWithoutWordsNothing) {
  write("Downloads/top.txt");
  write("Downloads/sub/second.txt");
  write("Documents/Reports/q1.pdf");
  SearchIntent symbols = intentFor({});
  symbols.rawQuery = "%%%";
  struct Case {
    const char* name;
    SearchIntent intent;
    Titles expected;
  };
  const Case cases[] = {
      {"no words", intentFor({}), {"q1.pdf", "second.txt", "top.txt"}},
      {"folders asked for", intentFor({}, ResourceType::file(FileCategory::folder)),
       {"Reports", "sub"}},
      {"text without a letter or digit", symbols, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(titlesOf(scan(c.intent))), c.expected) << c.name;
}

TEST_F(FallbackScanTest, folderDecliningTheFilterIsStillWalked) {
  write("Documents/Reports/q1.pdf");
  write("Documents/Reports/q1.txt");
  const auto found = scan(intentFor({}, ResourceType::file(FileCategory::pdf)));
  EXPECT_EQ(titlesOf(found), Titles{"q1.pdf"});
}

TEST_F(FallbackScanTest, pathsThePolicyExcludesAreSkippedWithEverythingBelow) {
  write("Documents/private/diary.txt");
  write("Documents/open.txt");
  const IndexPolicy policy({fixture_.path("Documents/private")}, {}, {});
  EXPECT_EQ(titlesOf(scan(intentFor({}), policy)), Titles{"open.txt"});
}

TEST_F(FallbackScanTest, newestFirstByTheDateInsideTheRequestedRange) {
  const std::pair<const char*, double> files[] = {
      {"Downloads/middle.txt", kBaseInstant + 20},
      {"Desktop/newest.txt", kBaseInstant + 30},
      {"Documents/oldest.txt", kBaseInstant + 10},
      {"Documents/outside.txt", kBaseInstant - 1000},
  };
  for (const auto& [relative, modified] : files) {
    write(relative);
    setModified(fixture_.path(relative), modified);
  }
  // The birth time, which stands in for the added date, is now, outside the range, so the
  // modification date is the one inside it.
  SearchIntent intent = intentFor({});
  intent.timeRange = DateInterval{at(kBaseInstant), at(kBaseInstant + 100)};
  const auto found = scan(intent);
  EXPECT_EQ(titlesOf(found), (Titles{"newest.txt", "middle.txt", "oldest.txt"}));
  EXPECT_EQ(found[0].modifiedAt(), at(kBaseInstant + 30));
}

TEST_F(FallbackScanTest, withoutRangeListIsOrderedByTheAddedDateStandIn) {
  writeMany("Downloads", 10);
  writeMany("Documents", 10);
  const auto found = scan(intentFor({}));
  ASSERT_EQ(found.size(), 20u);
  EXPECT_TRUE(std::ranges::is_sorted(found, [](const SearchCandidate& a, const SearchCandidate& b) {
    return a.modifiedAt() > b.modifiedAt();
  }));
}

TEST_F(FallbackScanTest, candidateCarriesItsFolderExtensionAndProvenance) {
  const FakeProvenance& attributes = provenance_;
  write("Downloads/Tool.ZIP");
  write("Documents/plain.txt");
  attributes->set(fixture_.path("Downloads/Tool.ZIP"), ProvenanceService::kOriginAttribute,
                  "https://github.com/o/r/tool.zip");
  attributes->set(fixture_.path("Documents/plain.txt"), ProvenanceService::kOriginAttribute,
                  "https://example.org/plain.txt");
  std::map<std::string, SearchCandidate> byTitle;
  for (SearchCandidate& candidate : scan(intentFor({}))) byTitle.emplace(candidate.title(), candidate);
  ASSERT_EQ(byTitle.size(), 2u);

  const SearchCandidate& tool = byTitle.at("Tool.ZIP");
  EXPECT_EQ(tool.id(), fixture_.path("Downloads/Tool.ZIP"));
  EXPECT_EQ(tool.subtitle(), "Downloads \u00B7 from GitHub");
  EXPECT_EQ(tool.metadata(), (CandidateMetadata{{"extension", "zip"},
                                                {"folder", "Downloads"},
                                                {"isDir", "false"},
                                                {"domain", "github.com"},
                                                {"service", "GitHub"}}));
  EXPECT_EQ(tool.sourceUrl(), "https://github.com/o/r/tool.zip");
  EXPECT_EQ(tool.localScore(), 0);
  // Unlike a single path, every scanned entry has its provenance read.
  EXPECT_EQ(byTitle.at("plain.txt").subtitle(), "Documents \u00B7 from Example");
}

TEST_F(FallbackScanTest, visitLimitEndsTheWalkOfAFolder) {
  writeMany("Downloads", 2600);
  const FallbackScan scanner(fixture_.home(), IndexPolicy::defaultPolicy(), services_);
  const auto found = scanner.scanDirectory(fixture_.path("Downloads"), intentFor({}),
                                           FallbackScan::kMaxDepth, /*resultLimit=*/5000,
                                           FallbackScan::kVisitLimit);
  EXPECT_EQ(found.size(), 2500u);
}

TEST_F(FallbackScanTest, cancelledScanReturnsNothing) {
  writeMany("Downloads", 3);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(FallbackScan(fixture_.home(), IndexPolicy::defaultPolicy(), services_)
                  .fallbackScan(intentFor({}), stop.get_token())
                  .empty());
}

TEST_F(FallbackScanTest, replacementFoldersAreWalkedInsteadOfTheWellKnownOnes) {
  writeMany("Downloads", 2);
  write("work/a.txt");
  const FallbackScan scanner(fixture_.home(), IndexPolicy::defaultPolicy(), services_,
                             std::vector<std::filesystem::path>{fixture_.path("work")});
  EXPECT_EQ(titlesOf(scanner.fallbackScan(intentFor({}))), Titles{"a.txt"});
}

}  // namespace
}  // namespace mivora
