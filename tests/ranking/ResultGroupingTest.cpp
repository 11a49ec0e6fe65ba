#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/model/SourceMetadataKeys.h"
#include "core/ranking/ResultGrouping.h"
#include "core/shell/presentation/ResultGroupingLabels.h"
#include "platform/FileTypeDescriptions.h"
#include "platform/fake/FakeFileTypeDescriptions.h"
#include "platform/linux/GioFileTypeDescriptions.h"
#include "ranking/ShapingTestSupport.h"

namespace mivora {
namespace {

using shaping_test::fileAt;
using shaping_test::folderAt;
using shaping_test::ofType;
using namespace std::chrono_literals;

const Date kNow = Date{} + 480'000h;
const std::string kSection(MetadataKey::section);

using Row = std::pair<std::string, std::string>;  // id, section

std::vector<Row> rowsOf(const std::vector<SearchCandidate>& painted) {
  std::vector<Row> rows;
  for (const auto& candidate : painted) {
    rows.emplace_back(candidate.id(), candidate.metadataValue(kSection).value_or("-"));
  }
  return rows;
}

SearchCandidate eventAt(const std::string& id, Date start) {
  return SearchCandidate(
      {.id = id, .type = SearchCandidateType::calendarEvent, .title = id, .modifiedAt = start});
}

TEST(ResultGrouping, sectionsFollowTheirFirstMemberAfterTheTopHit) {
  const std::vector<SearchCandidate> ranked = {
      ofType(SearchCandidateType::application, "A"), fileAt("/h/report.pdf"),
      ofType(SearchCandidateType::application, "B"), fileAt("/h/notes.md"),
      ofType(SearchCandidateType::window, "W")};
  EXPECT_EQ(rowsOf(ResultGrouping::group(ranked, 6, 30, kNow)),
            (std::vector<Row>{{"A", "Top Hit"},
                              {"/h/report.pdf", "Documents"},
                              {"/h/notes.md", "Documents"},
                              {"B", "Applications"},
                              {"W", "Windows"}}));
}

TEST(ResultGrouping, aSingleSectionIsCappedOnlyByTheTotal) {
  std::vector<SearchCandidate> apps;
  for (int i = 0; i < 40; ++i) {
    apps.push_back(ofType(SearchCandidateType::application, "App " + std::to_string(i)));
  }
  const auto painted = ResultGrouping::group(apps, 6, 30, kNow);
  ASSERT_EQ(painted.size(), 30u);
  EXPECT_EQ(painted.front().metadataValue(kSection), "Top Hit");
  EXPECT_EQ(painted.back().id(), "App 29");
  EXPECT_EQ(painted.back().metadataValue(kSection), "Applications");
}

TEST(ResultGrouping, manySectionsAreCappedPerSectionAndInAll) {
  const std::vector<SearchCandidateType> kinds = {
      SearchCandidateType::application, SearchCandidateType::window,
      SearchCandidateType::clipboard,   SearchCandidateType::webPage,
      SearchCandidateType::shortcut,    SearchCandidateType::terminalCommand};
  std::vector<SearchCandidate> ranked;
  for (int round = 0; round < 7; ++round) {
    for (const auto kind : kinds) {
      ranked.push_back(ofType(kind, std::string(toString(kind)) + std::to_string(round)));
    }
  }
  const auto painted = ResultGrouping::group(ranked, 6, 30, kNow);
  ASSERT_EQ(painted.size(), 30u);
  std::map<std::string, int> perSection;
  for (const auto& candidate : painted) ++perSection[*candidate.metadataValue(kSection)];
  EXPECT_EQ(perSection["Top Hit"], 1);
  EXPECT_EQ(perSection["Windows"], 6);
  EXPECT_EQ(perSection["Shortcuts"], 6);
  EXPECT_EQ(perSection["Terminal"], 5) << "cut by the total of 30";
  EXPECT_FALSE(perSection.contains("Applications"))
      << "the top hit's kind comes last: its next member follows the first terminal command";
}

TEST(ResultGrouping, aSingleResultIsTheTopHit) {
  EXPECT_EQ(rowsOf(ResultGrouping::group({fileAt("/h/a.txt")}, 6, 30, kNow)),
            (std::vector<Row>{{"/h/a.txt", "Top Hit"}}));
  EXPECT_TRUE(ResultGrouping::group({}, 6, 30, kNow).empty());
}

TEST(ResultGrouping, aWebSearchRowIsTheTopHitOnlyWhenNothingElseAnswers) {
  auto webSearch = ofType(SearchCandidateType::webPage, "web");
  webSearch.metadata()[std::string(MetadataKey::webSearch)] = "true";
  const auto window = ofType(SearchCandidateType::window, "W");
  EXPECT_EQ(rowsOf(ResultGrouping::group({webSearch, window}, 6, 30, kNow)),
            (std::vector<Row>{{"W", "Top Hit"}, {"web", "Websites"}}))
      << "a rerank lifted it above the window";
  EXPECT_EQ(rowsOf(ResultGrouping::group({webSearch}, 6, 30, kNow)),
            (std::vector<Row>{{"web", "Top Hit"}}));
}

TEST(ResultGrouping, aPresectionedListPassesUnchanged) {
  std::vector<SearchCandidate> suggestions;
  for (int i = 0; i < 9; ++i) suggestions.push_back(fileAt("/h/" + std::to_string(i) + ".txt"));
  for (int i = 0; i < 4; ++i) suggestions[i].metadata()[kSection] = "Recent";
  const auto painted = ResultGrouping::group(suggestions, 2, 5, kNow);
  EXPECT_EQ(rowsOf(painted), rowsOf(suggestions)) << "no top hit, no caps, no section added";
}

TEST(ResultGrouping, calendarEventsTakeTimeOrderInTheirSlots) {
  const std::vector<SearchCandidate> ranked = {
      eventAt("in 2 h", kNow + 2h),
      fileAt("/h/a.txt"),
      eventAt("30 min ago", kNow - 30min),
      eventAt("3 h ago", kNow - 3h),
      eventAt("1 day ago", kNow - 24h),
      SearchCandidate({.id = "undated", .type = SearchCandidateType::calendarEvent, .title = "u"})};

  EXPECT_EQ(rowsOf(ResultGrouping::chronologicalEvents(ranked, kNow)),
            (std::vector<Row>{{"30 min ago", "-"},
                              {"/h/a.txt", "-"},
                              {"in 2 h", "-"},
                              {"3 h ago", "-"},
                              {"1 day ago", "-"},
                              {"undated", "-"}}));
  EXPECT_EQ(rowsOf(ResultGrouping::group(ranked, 6, 30, kNow)).front(),
            (Row{"30 min ago", "Top Hit"}));
}

TEST(ResultGrouping, anEventAnHourOldStillCountsAsCurrent) {
  const std::vector<SearchCandidate> ranked = {eventAt("past", kNow - 3601s),
                                               eventAt("current", kNow - 3600s)};
  EXPECT_EQ(ResultGrouping::chronologicalEvents(ranked, kNow).front().id(), "current");
}

struct SectionCase {
  const char* name;
  SearchCandidate candidate;
  const char* title;
};

class GroupingSectionTitle : public testing::TestWithParam<SectionCase> {};

TEST_P(GroupingSectionTitle, followsKindAndExtension) {
  EXPECT_EQ(ResultGrouping::sectionTitle(GetParam().candidate), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    ResultGrouping, GroupingSectionTitle,
    testing::Values(
        SectionCase{"pdf", fileAt("/h/r.pdf"), "Documents"},
        SectionCase{"spreadsheetThroughTheCsvKind", fileAt("/h/data.xls"), "Documents"},
        SectionCase{"lastExtensionOfAnArchive", fileAt("/h/archive.tar.gz"), "Archives"},
        SectionCase{"upperCaseImage", fileAt("/h/photo.HEIC"), "Images"},
        SectionCase{"movie", fileAt("/h/clip.mkv"), "Movies"},
        SectionCase{"code", fileAt("/h/main.rs"), "Code"},
        SectionCase{"music", fileAt("/h/song.flac"), "Music"},
        SectionCase{"noExtension", fileAt("/h/Makefile"), "Files"},
        SectionCase{"folderWhateverItsName", folderAt("/h/photos.png"), "Folders"},
        SectionCase{"fileWithoutPath", ofType(SearchCandidateType::file, "x.pdf"), "Files"},
        SectionCase{"application", ofType(SearchCandidateType::application, "A"), "Applications"},
        SectionCase{"window", ofType(SearchCandidateType::window, "W"), "Windows"},
        SectionCase{"clipboard", ofType(SearchCandidateType::clipboard, "C"), "Clipboard"},
        SectionCase{"webPage", ofType(SearchCandidateType::webPage, "P"), "Websites"},
        SectionCase{"calculation", ofType(SearchCandidateType::calculation, "1+1"), "Calculator"},
        SectionCase{"systemToggle", ofType(SearchCandidateType::systemToggle, "T"), "System"},
        SectionCase{"shortcut", ofType(SearchCandidateType::shortcut, "S"), "Shortcuts"},
        SectionCase{"calendarEvent", ofType(SearchCandidateType::calendarEvent, "E"), "Calendar"},
        SectionCase{"terminalCommand", ofType(SearchCandidateType::terminalCommand, "ls"),
                    "Terminal"}),
    rowName);

class KindLabelTest : public testing::Test {
 protected:
  void SetUp() override {
    FileTypeDescriptions::setShared(descriptions_);
    ResultGrouping::purgeKindLabels();
  }
  void TearDown() override {
    FileTypeDescriptions::setShared(nullptr);
    ResultGrouping::purgeKindLabels();
  }

  std::shared_ptr<FakeFileTypeDescriptions> descriptions_ =
      std::make_shared<FakeFileTypeDescriptions>(std::map<std::string, std::string, std::less<>>{
          {"pdf", "PDF document"}, {"txt", "plain text document"}, {"eml", "écrit"}});
};

TEST_F(KindLabelTest, namesTheKindOfEveryResult) {
  const std::vector<std::pair<SearchCandidate, std::string>> table = {
      {ofType(SearchCandidateType::application, "A"), "Application"},
      {ofType(SearchCandidateType::window, "W"), "Window"},
      {ofType(SearchCandidateType::clipboard, "C"), "Clipboard"},
      {ofType(SearchCandidateType::webPage, "P"), "Website"},
      {ofType(SearchCandidateType::calculation, "1+1"), "Calculator"},
      {ofType(SearchCandidateType::systemToggle, "T"), "System"},
      {ofType(SearchCandidateType::shortcut, "S"), "Shortcut"},
      {ofType(SearchCandidateType::calendarEvent, "E"), "Event"},
      {ofType(SearchCandidateType::terminalCommand, "ls"), "Command"},
      {folderAt("/h/report.pdf"), "Folder"},
      {ofType(SearchCandidateType::file, "no path"), "Document"},
      {fileAt("/h/Makefile"), "Document"},
      {fileAt("/h/Report.PDF"), "PDF document"},
      {fileAt("/h/notes.txt"), "Plain text document"},
      {fileAt("/h/mail.eml"), "Écrit"},
      {fileAt("/h/x.qqq"), "QQQ file"},
      {SearchCandidate({.id = "mail::/h/Maildir/cur/1765.M1P2.host:2,S",
                        .type = SearchCandidateType::file,
                        .title = "Q3 numbers",
                        .path = Url::fromFilePath("/h/Maildir/cur/1765.M1P2.host:2,S")}),
       "Écrit"},
  };
  for (const auto& [candidate, label] : table) {
    EXPECT_EQ(ResultGrouping::kindLabel(candidate), label) << candidate.id();
  }
}

TEST_F(KindLabelTest, aLabelIsWorkedOutOncePerExtension) {
  EXPECT_EQ(ResultGrouping::kindLabel(fileAt("/h/a.qqq")), "QQQ file");
  EXPECT_EQ(ResultGrouping::kindLabel(fileAt("/h/b.QQQ")), "QQQ file");
  EXPECT_EQ(descriptions_->requests(), 1);
  ResultGrouping::purgeKindLabels();
  ResultGrouping::kindLabel(fileAt("/h/a.qqq"));
  EXPECT_EQ(descriptions_->requests(), 2);
}

TEST(GioFileTypeDescriptions, describesKnownTypesAndNothingForUnknownOnes) {
  const GioFileTypeDescriptions descriptions;
  const auto pdf = descriptions.description("pdf");
  ASSERT_TRUE(pdf.has_value());
  EXPECT_NE(pdf->find("PDF"), std::string::npos) << *pdf;
  EXPECT_EQ(descriptions.description("qqq"), std::nullopt) << "an uncertain guess";
  EXPECT_EQ(descriptions.description(""), std::nullopt);
}

}  // namespace
}  // namespace mivora
