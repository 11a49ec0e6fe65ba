#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <optional>
#include <ostream>
#include <string>

#include "NamedRows.h"
#include "TemporalTestSupport.h"
#include "core/model/ResourceType.h"
#include "core/model/SearchIntent.h"
#include "core/understanding/planning/IntentDescription.h"

namespace mivora {
namespace {

using testing_support::instant;

// Makes the user's locale and time zone the named ones for the life of the object.
class ScopedUserRegion {
 public:
  ScopedUserRegion(const char* locale, const char* zone)
      : previousLocale_(icu::Locale::getDefault()), previousZone_(icu::TimeZone::createDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    EXPECT_TRUE(U_SUCCESS(status));
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
  }
  ~ScopedUserRegion() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previousLocale_, status);
    icu::TimeZone::adoptDefault(previousZone_);
  }
  ScopedUserRegion(const ScopedUserRegion&) = delete;
  ScopedUserRegion& operator=(const ScopedUserRegion&) = delete;

 private:
  icu::Locale previousLocale_;
  icu::TimeZone* previousZone_;
};

const DateInterval kYesterday{instant("2024-06-03T00:00:00-04:00"),
                              instant("2024-06-03T23:59:59-04:00")};

struct DescriptionRow {
  const char* name;
  std::string query;
  std::optional<ResourceType> resource;
  std::optional<std::string> application;
  std::optional<std::string> folder;
  std::optional<DateInterval> time;
  std::optional<std::string> openWith;
  std::optional<std::string> expected;
};

class IntentDescriptionText : public testing::TestWithParam<DescriptionRow> {};

TEST_P(IntentDescriptionText, saysWhatWasUnderstood) {
  const ScopedUserRegion region("en_US", "America/New_York");
  const DescriptionRow& row = GetParam();
  const SearchIntent intent({.resourceType = row.resource,
                             .timeRange = row.time,
                             .sourceApplication = row.application,
                             .folderHint = row.folder,
                             .rawQuery = row.query,
                             .openWithAppHint = row.openWith});
  EXPECT_EQ(IntentDescription::text(intent), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    IntentDescription, IntentDescriptionText,
    testing::Values(DescriptionRow{.name = "NothingToSay", .query = "hello"},
                    DescriptionRow{.name = "ScreenshotsFromSlackYesterday",
                                   .query = "screenshots from slack yesterday",
                                   .resource = ResourceType::file(FileCategory::screenshot),
                                   .application = "Slack",
                                   .time = kYesterday,
                                   .expected = "Screenshots \u00B7 from Slack \u00B7 yesterday"},
                    DescriptionRow{.name = "TabsForAWindowSearchThatSaysTabs",
                                   .query = "Safari Tabs",
                                   .resource = ResourceType::window(),
                                   .application = "Safari",
                                   .expected = "Tabs \u00B7 Safari"},
                    DescriptionRow{.name = "WindowSearchNeverSaysOpenWith",
                                   .query = "safari windows",
                                   .resource = ResourceType::window(),
                                   .application = "Safari",
                                   .openWith = "Preview",
                                   .expected = "Window \u00B7 Safari"},
                    DescriptionRow{.name = "HintRepeatingTheApplicationAddsNothing",
                                   .query = "safari",
                                   .resource = ResourceType::application(),
                                   .application = "Safari",
                                   .openWith = "safari",
                                   .expected = "App \u00B7 Safari"},
                    DescriptionRow{.name = "HintInsideTheApplicationNameAddsNothing",
                                   .query = "acrobat pdfs",
                                   .resource = ResourceType::file(FileCategory::pdf),
                                   .application = "Adobe Acrobat",
                                   .openWith = "acrobat",
                                   .expected = "PDFs \u00B7 from Adobe Acrobat"},
                    DescriptionRow{.name = "OpenWithOnAFileSearch",
                                   .query = "report in preview",
                                   .resource = ResourceType::file(),
                                   .openWith = "Preview",
                                   .expected = "Files \u00B7 open with Preview"},
                    DescriptionRow{.name = "HintSpeakingOfTabsAddsNothing",
                                   .query = "links in chrome tabs",
                                   .resource = ResourceType::file(),
                                   .openWith = "Chrome Tabs",
                                   .expected = "Files"},
                    DescriptionRow{.name = "FolderHint",
                                   .query = "code in projects",
                                   .resource = ResourceType::file(FileCategory::code),
                                   .folder = "Projects",
                                   .expected = "Code files \u00B7 in Projects"},
                    DescriptionRow{.name = "ClipboardFromAnApplication",
                                   .query = "copied from slack",
                                   .resource = ResourceType::clipboard(),
                                   .application = "Slack",
                                   .expected = "Clipboard \u00B7 Slack"},
                    DescriptionRow{.name = "ApplicationWithoutResource",
                                   .query = "slack",
                                   .application = "Slack",
                                   .expected = "Slack"},
                    DescriptionRow{.name = "EmptyTextsSayNothing",
                                   .query = "csv",
                                   .resource = ResourceType::file(FileCategory::csv),
                                   .application = "",
                                   .folder = "",
                                   .openWith = "",
                                   .expected = "Spreadsheets"}),
    rowName);

struct TimeRow {
  const char* name;
  std::string query;
  DateInterval interval;
  std::string expected;
};

class IntentDescriptionTimeLabel : public testing::TestWithParam<TimeRow> {};

TEST_P(IntentDescriptionTimeLabel, prefersTheUsersPhraseOverDates) {
  const ScopedUserRegion region("en_US", "America/New_York");
  EXPECT_EQ(IntentDescription::timeLabel(GetParam().interval, GetParam().query),
            GetParam().expected);
}

const DateInterval kThreeDays{instant("2024-06-03T00:00:00-04:00"),
                              instant("2024-06-05T23:59:59-04:00")};

INSTANTIATE_TEST_SUITE_P(
    IntentDescription, IntentDescriptionTimeLabel,
    testing::Values(
        TimeRow{"DayBeforeYesterdayIsYesterday", "the day before yesterday", kThreeDays,
                "yesterday"},
        TimeRow{"LongerPhraseFirst", "notes from Yesterday Evening", kThreeDays,
                "yesterday evening"},
        TimeRow{"WeekendIsThisWeek", "photos this weekend", kThreeDays, "this week"},
        TimeRow{"PhraseInsideAWord", "last nights tabs", kThreeDays, "last night"},
        TimeRow{"MorningAlone", "morning meeting", kThreeDays, "morning"},
        TimeRow{"PreviousWeekReadsLastWeek", "previous week invoices", kThreeDays, "last week"},
        TimeRow{"Shorthand", "yday screenshots", kThreeDays, "yesterday"},
        TimeRow{"NoPhraseGivesTheDays", "past 2 weeks", kThreeDays, "Jun 3 \u2013 Jun 5"},
        TimeRow{"OneCalendarDayGivesOneDate", "on 3 june", kYesterday, "Jun 3"},
        TimeRow{"MidnightToMidnightShowsBothDays", "on 3 june",
                DateInterval{instant("2024-06-03T00:00:00-04:00"),
                             instant("2024-06-04T00:00:00-04:00")},
                "Jun 3 \u2013 Jun 4"},
        TimeRow{"DaysInTheUsersTimeZone", "then",
                DateInterval{instant("2024-06-04T02:00:00+00:00"),
                             instant("2024-06-04T02:00:00+00:00")},
                "Jun 3"}),
    rowName);

TEST(IntentDescription, datesFollowTheUsersLocale) {
  const ScopedUserRegion region("fr_FR", "Europe/Paris");
  const DateInterval interval{instant("2024-02-03T12:00:00+01:00"),
                              instant("2024-02-04T12:00:00+01:00")};
  EXPECT_EQ(IntentDescription::timeLabel(interval, "then"), "f\u00E9vr. 3 \u2013 f\u00E9vr. 4");
}

TEST(IntentDescription, everyFileKindHasAPluralLabel) {
  for (const FileCategory category : allCases<FileCategory>()) {
    const SearchIntent intent({.resourceType = ResourceType::file(category)});
    EXPECT_EQ(IntentDescription::text(intent), std::string(IntentDescription::label(category)));
    EXPECT_FALSE(IntentDescription::label(category).empty()) << toString(category);
  }
  EXPECT_EQ(IntentDescription::label(FileCategory::code), "Code files");
  EXPECT_EQ(IntentDescription::label(FileCategory::csv), "Spreadsheets")
      << "the kind searched, whichever of its formats a row has";
}

}  // namespace
}  // namespace mivora
