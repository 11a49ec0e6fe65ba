#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/SearchIntent.h"
#include "core/sources/CalendarEventCapability.h"
#include "model/TestSettings.h"
#include "platform/IcuCalendar.h"
#include "platform/fake/FakeCalendarStore.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

// Wednesday, 5 March 2025, 12:00 UTC.
constexpr auto kNow = Date(std::chrono::seconds(1'741'176'000));
constexpr auto kDay = 24h;

CalendarEvent event(std::string title, Date start, std::chrono::seconds length = 30min) {
  return {.identifier = "id-" + title, .title = std::move(title), .start = start,
          .end = start + length, .calendar = "Work"};
}

std::vector<std::string> titlesOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> titles;
  for (const auto& candidate : candidates) titles.push_back(candidate.title());
  return titles;
}

std::vector<std::string> titlesOf(const std::vector<CalendarEvent>& events) {
  std::vector<std::string> titles;
  for (const auto& event : events) titles.push_back(event.title);
  return titles;
}

class CalendarEventCapabilityTest : public ::testing::Test {
 protected:
  std::vector<SearchCandidate> fetch(std::vector<std::string> keywords, bool calendarAlone,
                                     std::optional<DateInterval> timeRange = std::nullopt) const {
    const SearchIntent intent({.timeRange = timeRange, .keywords = std::move(keywords)});
    const CapabilitySlots slots = {
        {"sources", calendarAlone ? "calendar_events" : "calendar_events,files"}};
    return capability_.fetchCandidates("", intent, slots, {.referenceDate = kNow}, {});
  }

  std::shared_ptr<FakeCalendarStore> store_ = std::make_shared<FakeCalendarStore>();
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  CalendarContext context_{{.store = [this] { return std::shared_ptr<CalendarStore>(store_); },
                            .addedFolders = [] { return std::vector<std::string>{}; }}};
  std::shared_ptr<const Calendar> calendar_ = IcuCalendar::make("UTC", "en_US");
  std::shared_ptr<const EventDateFormatter> formatter_ = EventDateFormatter::make("en_US", "UTC");
  CalendarEventCapability::Words words_{.nextWords = std::vector<std::string>{"next", "upcoming"},
                                        .calendarWords = {"meeting", "calendar"}};
  CalendarEventCapability capability_{{.context = [this]() -> CalendarContext& { return context_; },
                                       .calendar = calendar_,
                                       .formatter = formatter_,
                                       .words = words_,
                                       .settings = settings_}};
};

TEST_F(CalendarEventCapabilityTest, aMixedPlanNeedsEveryTermAndTheCalendarAloneTheBestMatches) {
  CalendarEvent both = event("Lunch", kNow + 1h);
  both.attendees = std::vector<std::string>{"Ana Lima"};
  store_->setEvents({event("Lunch", kNow + 2h), both, event("Ana review", kNow + 3h)});
  EXPECT_EQ(titlesOf(fetch({"lunch", "ana"}, false)), (std::vector<std::string>{"Lunch"}));
  store_->setEvents({event("Lunch", kNow + 2h), event("Ana review", kNow + 3h)});
  EXPECT_TRUE(fetch({"lunch", "ana"}, false).empty());
  EXPECT_EQ(titlesOf(fetch({"lunch", "ana"}, true)),
            (std::vector<std::string>{"Lunch", "Ana review"}));
}

TEST_F(CalendarEventCapabilityTest, theCalendarAloneWithATimeRangeListsThePeriodWhenNothingMatches) {
  store_->setEvents({event("Standup", kNow + 1h), event("Review", kNow + 2h)});
  EXPECT_EQ(titlesOf(fetch({"dentist"}, true, DateInterval{kNow, kNow + kDay})),
            (std::vector<std::string>{"Standup", "Review"}));
  EXPECT_EQ(titlesOf(fetch({"dentist"}, true)),
            (std::vector<std::string>{"No events match \u201Cdentist\u201D"}));
}

TEST_F(CalendarEventCapabilityTest, nextWordsAndCalendarWordsAreNotTerms) {
  const auto request = CalendarEventCapability::request({"Next", "meeting", "Dentist"},
                                                        std::nullopt, kNow, *calendar_, words_);
  EXPECT_EQ(request.terms, (std::vector<std::string>{"dentist"}));
  EXPECT_TRUE(request.futureOnly);
  EXPECT_EQ(request.range, (DateInterval{kNow, kNow + 400 * kDay}));
  const auto plain = CalendarEventCapability::request({"dentist"}, std::nullopt, kNow, *calendar_,
                                                      {.calendarWords = {}});
  EXPECT_EQ(plain.range, (DateInterval{kNow - 365 * kDay, kNow + 400 * kDay}));
  EXPECT_TRUE(CalendarEventCapability::request({"upcoming"}, std::nullopt, kNow, *calendar_,
                                               {.calendarWords = {}})
                  .futureOnly);

  store_->setEvents({event("Dentist", kNow - kDay), event("Dentist", kNow + kDay)});
  const auto listed = fetch({"next", "dentist"}, false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].modifiedAt(), kNow + kDay);
}

// Beside other sources, a request made of calendar words alone ("calendar", "meetings") lists
// the coming events, or with a time range the events of the period.
TEST_F(CalendarEventCapabilityTest, calendarWordsAloneListTheComingEventsBesideOtherSources) {
  store_->setEvents({event("Standup", kNow - kDay), event("Review", kNow + kDay),
                     event("Dentist", kNow + 2 * kDay)});
  EXPECT_EQ(titlesOf(fetch({"calendar"}, false)), (std::vector<std::string>{"Review", "Dentist"}));
  EXPECT_EQ(titlesOf(fetch({"Meeting"}, false, DateInterval{kNow - 2 * kDay, kNow - kDay / 2})),
            std::vector<std::string>{"Standup"});
}

TEST_F(CalendarEventCapabilityTest, aRangeEndingNowWidensToTheWeekOrTheMonth) {
  const auto widened = [&](std::chrono::seconds length) {
    return CalendarEventCapability::request({}, DateInterval{kNow - length, kNow + 60s}, kNow,
                                            *calendar_, words_)
        .range;
  };
  // The week of en_US starts on Sunday: 9 March 2025; the month ends with 1 April.
  EXPECT_EQ(widened(2 * kDay), (DateInterval{kNow - 2 * kDay, *calendar_->date(2025, 3, 9)}));
  EXPECT_EQ(widened(10 * kDay), (DateInterval{kNow - 10 * kDay, *calendar_->date(2025, 4, 1)}));
  const DateInterval earlier{kNow - 3 * kDay, kNow - kDay};
  EXPECT_EQ(CalendarEventCapability::request({}, earlier, kNow, *calendar_, words_).range, earlier);
}

TEST_F(CalendarEventCapabilityTest, comingEventsComeFirstThenTheEndedNewestFirstAndAt30) {
  const std::vector<CalendarEvent> events = {
      event("last week", kNow - 7 * kDay), event("yesterday", kNow - kDay),
      event("tomorrow", kNow + kDay), event("running", kNow - 10min)};
  EXPECT_EQ(titlesOf(CalendarEventCapability::rank(events, {.now = kNow})),
            (std::vector<std::string>{"running", "tomorrow", "yesterday", "last week"}));
  std::vector<CalendarEvent> many;
  for (int i = 0; i < 31; ++i) many.push_back(event("Standup " + std::to_string(i), kNow + i * kDay));
  const auto ranked = CalendarEventCapability::rank(many, {.terms = {"standup"}, .now = kNow});
  ASSERT_EQ(ranked.size(), 30u);
  EXPECT_EQ(ranked.back().title, "Standup 29");
}

// An event every minute would fill the day's list; past five of its occurrences the others
// come first, and it fills the places left.
TEST_F(CalendarEventCapabilityTest, anEventRepeatingEveryMinuteLeavesRoomForTheDaysOthers) {
  std::vector<CalendarEvent> day;
  for (int minute = 0; minute < 600; ++minute) day.push_back(event("Tick", kNow + minute * 1min, 1min));
  day.push_back(event("Dentist", kNow + 5h));
  day.push_back(event("Lunch", kNow - 2h));
  const auto ranked = CalendarEventCapability::rank(day, {.now = kNow});
  ASSERT_EQ(ranked.size(), 30u);
  EXPECT_EQ(std::count_if(ranked.begin(), ranked.end(),
                          [](const CalendarEvent& e) { return e.title == "Tick"; }),
            28);
  EXPECT_EQ(ranked[0].start, kNow);
  EXPECT_EQ(ranked[27].start, kNow + 27min);
  EXPECT_EQ(titlesOf({ranked[28], ranked[29]}), (std::vector<std::string>{"Dentist", "Lunch"}));
}

// The words choose the events before they take room: the 5,000 occurrences of a meeting read
// first leave the dentist to be found, beside other sources and alone; with nothing matching,
// the calendar alone still lists the period asked about.
TEST_F(CalendarEventCapabilityTest, theWordsChooseTheEventsBeforeTheyTakeRoom) {
  std::vector<CalendarEvent> events;
  for (std::size_t i = 0; i < CalendarContext::kMaxEvents; ++i) {
    events.push_back(event("Standup", kNow - 300 * kDay + static_cast<int>(i) * 1h));
  }
  events.push_back(event("Dentist", kNow + 6 * kDay));
  store_->setEvents(events);
  EXPECT_EQ(titlesOf(fetch({"dentist"}, false)), std::vector<std::string>{"Dentist"});
  EXPECT_EQ(titlesOf(fetch({"dentist"}, true)), std::vector<std::string>{"Dentist"});
  EXPECT_EQ(titlesOf(fetch({"ferry"}, true, DateInterval{kNow + 5 * kDay, kNow + 7 * kDay})),
            std::vector<std::string>{"Dentist"});
  EXPECT_EQ(titlesOf(fetch({"ferry"}, true)),
            std::vector<std::string>{"No events match \u201Cferry\u201D"});
}

// A read cut short cannot tell that nothing matches: the calendar alone then says nothing.
TEST_F(CalendarEventCapabilityTest, aReadCutShortDoesNotSayThatThereAreNoEvents) {
  store_->setEvents({event("Standup", kNow + 1h)});
  std::stop_source stop;
  stop.request_stop();
  const SearchIntent intent({.keywords = {"dentist"}});
  const CapabilitySlots alone = {{"sources", "calendar_events"}};
  EXPECT_TRUE(
      capability_.fetchCandidates("", intent, alone, {.referenceDate = kNow}, stop.get_token())
          .empty());
  EXPECT_EQ(titlesOf(capability_.fetchCandidates("", intent, alone, {.referenceDate = kNow}, {})),
            std::vector<std::string>{"No events match \u201Cdentist\u201D"});
}

// A calendar not read yet may hold what was asked for: the calendar alone then says the
// calendars are being read, and lists what the calendars read hold with that row, since it may
// be only part of the answer.
TEST_F(CalendarEventCapabilityTest, whileACalendarIsReadNothingFoundIsNotCalledNoEvents) {
  store_->setStillReading(true);
  const DateInterval today{kNow - 12h, kNow + 11h};
  for (const auto& keywords : {std::vector<std::string>{}, std::vector<std::string>{"dentist"}}) {
    const auto rows = fetch(keywords, true, today);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id(), "event::reading");
    EXPECT_EQ(rows[0].title(), "Reading your calendars\u2026");
    EXPECT_EQ(rows[0].subtitle(), "Open Calendar");
  }
  EXPECT_TRUE(fetch({"dentist"}, false, today).empty());
  store_->setEvents({event("Dentist", kNow + 1h)});
  EXPECT_EQ(titlesOf(fetch({"dentist"}, true, today)),
            (std::vector<std::string>{"Dentist", "Reading your calendars\u2026"}));
  EXPECT_EQ(titlesOf(fetch({}, true, today)),
            (std::vector<std::string>{"Dentist", "Reading your calendars\u2026"}));
  store_->setStillReading(false);
  EXPECT_EQ(titlesOf(fetch({"dentist"}, true, today)), std::vector<std::string>{"Dentist"});
  store_->setEvents({});
  EXPECT_EQ(titlesOf(fetch({}, true, today)), std::vector<std::string>{"No events today"});
}

// A read that takes the request's whole time (a busy machine) has not gone through the
// calendars: the calendar alone then says they are being read, never that there is nothing.
TEST_F(CalendarEventCapabilityTest, aReadOutOfTimeSaysTheCalendarsAreBeingRead) {
  store_->setEvents({event("Dentist", kNow + 1h)});
  store_->setTakesAllItsTime(true);
  const auto rows = fetch({}, true, DateInterval{kNow - 12h, kNow + 11h});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id(), "event::reading");
}

TEST_F(CalendarEventCapabilityTest, anEventCandidateCarriesItsDateTextAndDetails) {
  CalendarEvent early = event("Retro", Date(10s), 1h);
  early.identifier = "a b/c";
  early.location = "Room 4";
  early.notes = std::string(2100, 'n');
  std::vector<std::string> attendees;
  for (int i = 1; i <= 9; ++i) attendees.push_back("P" + std::to_string(i));
  early.attendees = std::move(attendees);
  const SearchCandidate candidate =
      CalendarEventCapability::candidate(early, kNow, *calendar_, *formatter_);
  EXPECT_EQ(candidate.id(), "event::a b/c::10");
  EXPECT_EQ(candidate.type(), SearchCandidateType::calendarEvent);
  const std::string when = "Thu, Jan 1, " + formatter_->time(Date(10s)) + "\u2013" +
                           formatter_->time(Date(3610s));
  EXPECT_EQ(candidate.subtitle(), when + " \u00B7 Room 4 \u00B7 Work");
  EXPECT_EQ(candidate.metadataValue("eventWhen"), when);
  EXPECT_EQ(candidate.metadataValue("eventAttendees"), "P1, P2, P3, P4, P5, P6");
  EXPECT_EQ(candidate.metadataValue("eventNotes")->size(), 2000u);
  EXPECT_EQ(candidate.metadataValue("eventLocation"), "Room 4");
  EXPECT_EQ(candidate.metadataValue("why"), "calendar-event");
  EXPECT_EQ(candidate.metadataValue("localSearchText"), early.searchText());
  EXPECT_EQ(candidate.sourceUrl(), "ical://ekevent/a%20b/c?method=show&options=more");
  EXPECT_EQ(candidate.originApp(), "Calendar");
  EXPECT_EQ(candidate.localScore(), 0.8);
  EXPECT_EQ(candidate.modifiedAt(), Date(10s));

  CalendarEvent holiday = event("Holiday", *calendar_->date(2025, 3, 6), kDay);
  holiday.isAllDay = true;
  EXPECT_EQ(CalendarEventCapability::when(holiday, kNow, *calendar_, *formatter_),
            "Tomorrow, all day");
}

TEST_F(CalendarEventCapabilityTest, withoutAccessTheCalendarAloneOffersTheAccessRow) {
  store_->setReadable(false);
  EXPECT_TRUE(fetch({"dentist"}, false).empty());
  const auto rows = fetch({"dentist"}, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id(), "toggle:allowCalendarAccess");
  EXPECT_EQ(rows[0].title(), "Allow Orvanta to search your calendar");
  EXPECT_EQ(rows[0].subtitle(), "No readable calendar file found. Events stay on this computer.");
  EXPECT_EQ(rows[0].metadataValue("systemToggle"), "allowCalendarAccess");
  EXPECT_EQ(rows[0].metadataValue("section"), "Calendar");
}

TEST_F(CalendarEventCapabilityTest, switchedOffOrWithoutTermsOutsideTheCalendarAloneNothingIsListed) {
  store_->setEvents({event("Standup", kNow + 1h)});
  EXPECT_TRUE(fetch({}, false).empty());
  EXPECT_EQ(fetch({}, true).size(), 1u);
  settings_->setCalendarContextEnabled(false);
  EXPECT_TRUE(fetch({}, true).empty());
}

struct NoEventsRow {
  const char* name;
  std::vector<std::string> keywords;
  std::optional<DateInterval> range;
  std::vector<CalendarEvent> events;
  const char* title;
};

class CalendarNoEventsTitle : public CalendarEventCapabilityTest,
                              public ::testing::WithParamInterface<NoEventsRow> {};

TEST_P(CalendarNoEventsTitle, namesWhatWasLookedFor) {
  const NoEventsRow& row = GetParam();
  store_->setEvents(row.events);
  const auto rows = fetch(row.keywords, true, row.range);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id(), "event::none");
  EXPECT_EQ(rows[0].title(), row.title);
  EXPECT_EQ(rows[0].subtitle(), "Open Calendar");
}

// 5 March 2025 is today; 3 March a Monday.
const Date kToday = Date(std::chrono::seconds(1'741'132'800));
const Date kMonday = kToday - 2 * kDay;

INSTANTIATE_TEST_SUITE_P(
    Rows, CalendarNoEventsTitle,
    ::testing::Values(
        NoEventsRow{"today", {}, DateInterval{kToday, kToday + 20h}, {}, "No events today"},
        NoEventsRow{"aMonday", {"dentist"}, DateInterval{kMonday, kMonday + 20h}, {},
                    "No events on Mon, Mar 3"},
        NoEventsRow{"termsWithoutATimeRange", {"x"}, std::nullopt, {}, "No events match \u201Cx\u201D"},
        NoEventsRow{"termsFindingOnlyOthers", {"x"}, std::nullopt,
                    {event("Standup", kNow + 1h)}, "No events match \u201Cx\u201D"},
        NoEventsRow{"severalDays", {}, DateInterval{kToday - 3 * kDay, kToday - kDay}, {},
                    "No events in that period"}),
    rowName);

}  // namespace
}  // namespace mivora
