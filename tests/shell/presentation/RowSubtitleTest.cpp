#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "NamedRows.h"
#include "core/intelligence/CodeSearch.h"
#include "core/intelligence/mail/MailAnswers.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/shell/presentation/RowSubtitle.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "ranking/ShapingTestSupport.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

using shaping_test::fileAt;
using shaping_test::ofType;
using namespace std::chrono_literals;

constexpr const char* kHome = "/Users/ana";
const Date kNow = Date{} + 480'000h;

struct ShortFolderCase {
  const char* name;
  const char* path;
  const char* home;
  const char* shown;
};

class RowSubtitleShortFolder : public testing::TestWithParam<ShortFolderCase> {};

TEST_P(RowSubtitleShortFolder, showsHomeAsTildeAndCutsDeepPaths) {
  EXPECT_EQ(RowSubtitle::shortFolder(GetParam().path, GetParam().home), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    RowSubtitle, RowSubtitleShortFolder,
    testing::Values(
        ShortFolderCase{"deepUnderHome", "/Users/ana/Documents/Projects/Alpha/src", kHome,
                        "~/\u2026/Alpha/src"},
        ShortFolderCase{"fourPiecesStayWhole", "/Users/ana/Documents/Projects/Alpha", kHome,
                        "~/Documents/Projects/Alpha"},
        ShortFolderCase{"homeItself", "/Users/ana", kHome, "~"},
        ShortFolderCase{"outsideHome", "/Volumes/Data/a/b/c", kHome, "/\u2026/b/c"},
        ShortFolderCase{"siblingOfHomeIsNotHome", "/Users/anabel/x", kHome, "/Users/anabel/x"},
        ShortFolderCase{"deepSiblingOfHome", "/Users/anabel/a/b/c", kHome, "/\u2026/b/c"},
        ShortFolderCase{"homeWithTrailingSlash", "/Users/ana/Music", "/Users/ana/", "~/Music"},
        ShortFolderCase{"rootHomeReplacesNothing", "/srv/x", "/", "/srv/x"},
        ShortFolderCase{"emptyHomeReplacesNothing", "/srv/x", "", "/srv/x"}),
    rowName);

class RowSubtitleTest : public testing::Test {
 protected:
  void SetUp() override {
    RelativeDateFormatter::setShared(RelativeDateFormatter::make("en_US", "Etc/UTC"));
  }
  void TearDown() override { RelativeDateFormatter::setShared(nullptr); }

  static SearchCandidate report(std::optional<std::string> subtitle, std::optional<Date> modified) {
    const SearchCandidate file = fileAt("/Users/ana/Documents/report.pdf");
    return SearchCandidate({.id = file.id(),
                            .title = file.title(),
                            .subtitle = std::move(subtitle),
                            .path = file.path(),
                            .modifiedAt = modified,
                            .metadata = file.metadata()});
  }
};

TEST_F(RowSubtitleTest, aFileShowsItsFolderItsOwnPiecesAndItsModification) {
  EXPECT_EQ(
      RowSubtitle::text(report("Documents \u00B7 2 MB \u00B7 Preview", kNow - 30s), kNow, kHome),
      "~/Documents \u00B7 2 MB \u00B7 Preview \u00B7 Modified just now");
  EXPECT_EQ(RowSubtitle::text(report(std::nullopt, kNow + 9h), kNow + 12h, kHome),
            "~/Documents \u00B7 Modified 3 hours ago");
  EXPECT_EQ(RowSubtitle::text(report(std::nullopt, kNow - 24h), kNow, kHome),
            "~/Documents \u00B7 Modified yesterday");
  EXPECT_EQ(RowSubtitle::text(report(std::nullopt, kNow + 5min), kNow, kHome),
            "~/Documents \u00B7 Modified just now")
      << "a future date is just now";
  EXPECT_EQ(RowSubtitle::text(report(std::nullopt, std::nullopt), kNow, kHome), "~/Documents");
}

TEST_F(RowSubtitleTest, anOpenedPhraseStandsInForTheModification) {
  SearchCandidate recent = report(std::nullopt, kNow - 3h);
  recent.metadata()[std::string(MetadataKey::openedPhrase)] = "opened 2 h ago";
  EXPECT_EQ(RowSubtitle::text(recent, kNow, kHome), "~/Documents");
}

TEST_F(RowSubtitleTest, otherRowsShowTheirOwnSubtitleWithHomeShortened) {
  EXPECT_EQ(RowSubtitle::text(report("Project \u00B7 /Users/ana/Code/tetris", kNow), kNow, kHome),
            "Project \u00B7 ~/Code/tetris")
      << "project rows keep their subtitle";
  const SearchCandidate window({.id = "w",
                                .type = SearchCandidateType::window,
                                .title = "w",
                                .subtitle = "Terminal \u00B7 /Users/anabel/src"});
  EXPECT_EQ(RowSubtitle::text(window, kNow, kHome), "Terminal \u00B7 /Users/anabel/src");
  EXPECT_EQ(RowSubtitle::text(ofType(SearchCandidateType::application, "A"), kNow, kHome),
            std::nullopt);
}

// "Modified …" counts days as the query's time words do: each row's file, in its zone, is
// shown with the words whose query phrase finds it.
struct CalendarDayCase {
  const char* name;
  const char* zone;
  const char* now;       // instants with their offsets
  const char* modified;
  const char* shown;
  const char* phrase;  // the query words that mean the file's day
};

class ModifiedByCalendarDays : public testing::TestWithParam<CalendarDayCase> {};

TEST_P(ModifiedByCalendarDays, agreesWithTheQueryWordsForTheDay) {
  const CalendarDayCase& row = GetParam();
  RelativeDateFormatter::setShared(RelativeDateFormatter::make("en_US", row.zone));
  const Date now = testing_support::instant(row.now);
  const Date modified = testing_support::instant(row.modified);
  const SearchCandidate file({.id = "/Users/ana/Documents/report.pdf",
                              .title = "report.pdf",
                              .path = Url::fromFilePath("/Users/ana/Documents/report.pdf"),
                              .modifiedAt = modified});
  EXPECT_EQ(RowSubtitle::text(file, now, kHome), std::string("~/Documents \u00B7 ") + row.shown);
  const TemporalResolver resolver(testing_support::shippedLexicon(),
                                  testing_support::calendarIn(row.zone));
  const auto match = resolver.resolve(row.phrase, now);
  ASSERT_TRUE(match) << row.phrase;
  EXPECT_TRUE(match->interval.contains(modified)) << row.phrase;
  RelativeDateFormatter::setShared(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    RowSubtitle, ModifiedByCalendarDays,
    testing::Values(
        CalendarDayCase{"lateOnTheTwelfthSeenEarlyOnTheFourteenth", "Europe/Berlin",
                        "2026-03-14T01:00:00+01:00", "2026-03-12T23:00:00+01:00",
                        "Modified 2 days ago", "two days ago"},
        CalendarDayCase{"minutesBeforeMidnight", "Europe/Berlin", "2026-03-14T00:30:00+01:00",
                        "2026-03-13T23:50:00+01:00", "Modified yesterday", "yesterday"},
        CalendarDayCase{"earlierToday", "Europe/Berlin", "2026-03-14T09:00:00+01:00",
                        "2026-03-14T06:00:00+01:00", "Modified 3 hours ago", "today"},
        CalendarDayCase{"acrossTheSpringClockChange", "Europe/Berlin",
                        "2026-03-30T00:30:00+02:00", "2026-03-28T23:30:00+01:00",
                        "Modified 2 days ago", "two days ago"},
        CalendarDayCase{"acrossTheAutumnClockChange", "America/New_York",
                        "2026-11-01T23:00:00-05:00", "2026-10-31T23:30:00-04:00",
                        "Modified yesterday", "yesterday"},
        CalendarDayCase{"aWeekOfCalendarDays", "Europe/Berlin", "2026-03-14T01:00:00+01:00",
                        "2026-03-09T23:00:00+01:00", "Modified 5 days ago", "5 days ago"}),
    rowName);

TEST_F(RowSubtitleTest, mailRowsNameTheSenderAndMessageAndCodeRowsTheirLine) {
  const MailMessage message{.path = "/Users/ana/Maildir/cur/1765700000.M1P2.host:2,S",
                            .subject = "Signed contract",
                            .from = {{"Ben Okafor", "ben@example.org"}},
                            .date = kNow - 9min};
  QueryPlan plan;
  plan.source = QueryPlan::Source::mail;
  const SearchCandidate email =
      MailAnswers::emailCandidate(message, plan, 0, "Emails \u00B7 Mail", message.path);
  const std::string shown = RowSubtitle::text(email, kNow, kHome).value_or("");
  EXPECT_TRUE(shown.starts_with("From Ben Okafor \u00B7 ")) << shown;
  EXPECT_EQ(shown.find("Maildir"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Modified"), std::string::npos) << shown;

  const SearchCandidate attachment = MailAnswers::attachmentCandidate(
      "/run/user/1000/mivora/mail/f1f29ec4a0b1c2d3/contract.pdf", message, 0, "Attachments");
  const std::string attached = RowSubtitle::text(attachment, kNow, kHome).value_or("");
  EXPECT_TRUE(attached.starts_with("Ben Okafor \u00B7 \u201CSigned contract\u201D \u00B7 "))
      << attached;
  EXPECT_EQ(attached.find("mivora/mail"), std::string::npos) << attached;
  EXPECT_EQ(attached.find("Modified"), std::string::npos) << attached;

  const CodeSearch::FileUse use{.path = "/Users/ana/Projects/mailer/email/utils.py",
                                .places = {{258, "return quote_string(value)"}, {301, "x"}}};
  EXPECT_EQ(RowSubtitle::text(CodeSearch::usageCandidate(use, "quote_string", 0, "Used in"), kNow,
                              kHome),
            "L258: return quote_string(value)  \u00B7  2 places");
  CodeHit hit;
  hit.path = "/Users/ana/Projects/mailer/email/utils.py";
  hit.symbol = "quote_string";
  hit.startLine = 12;
  hit.kind = CodeChunk::Kind::function;
  EXPECT_EQ(RowSubtitle::text(CodeSearch::definitionCandidate(hit, 0, "Definitions"), kNow, kHome),
            "utils.py:12 \u00B7 email");
}

struct RelativeCase {
  const char* name;
  std::chrono::seconds offset;  // of the date from the reference
  const char* words;
};

class RelativeDateWords : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeDateWords, nameTheLargestUnitThatDiffers) {
  const auto formatter = RelativeDateFormatter::make("en_US", "Etc/UTC");
  ASSERT_NE(formatter, nullptr);
  const Date reference = Date{} + 480'000h;
  EXPECT_EQ(formatter->localizedString(reference + GetParam().offset, reference), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(RelativeDateFormatter, RelativeDateWords,
                         testing::Values(RelativeCase{"same", 0s, "now"},
                                         RelativeCase{"seconds", -30s, "30 seconds ago"},
                                         RelativeCase{"hours", -3h, "3 hours ago"},
                                         RelativeCase{"dayBefore", -24h, "yesterday"},
                                         RelativeCase{"days", -48h, "2 days ago"},
                                         RelativeCase{"aWeek", -7 * 24h, "last week"},
                                         RelativeCase{"weeks", -15 * 24h, "2 weeks ago"},
                                         RelativeCase{"aMonth", -40 * 24h, "last month"},
                                         RelativeCase{"years", -800 * 24h, "2 years ago"},
                                         RelativeCase{"future", 2h, "in 2 hours"}),
                         rowName);

TEST(RelativeDateFormatter, abbreviatedUnitsShortenTheUnitNames) {
  const auto formatter = RelativeDateFormatter::make("en_US", "Etc/UTC",
                                                     RelativeDateFormatter::Units::abbreviated);
  ASSERT_NE(formatter, nullptr);
  const Date reference = Date{} + 480'000h;
  EXPECT_EQ(formatter->localizedString(reference - 3h, reference), "3 hr. ago");
}

TEST(RelativeDateFormatter, anUnknownZoneMakesNoFormatter) {
  EXPECT_EQ(RelativeDateFormatter::make("en_US", "Nowhere/Atlantis"), nullptr);
}

}  // namespace
}  // namespace mivora
