#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/sources/CalendarContext.h"
#include "platform/fake/FakeCalendarStore.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

constexpr auto kNow = Date(std::chrono::seconds(1'800'000'000));

CalendarEvent timed(std::string title, Date start, std::chrono::seconds length = 30min) {
  return {.identifier = "id-" + title, .title = std::move(title), .start = start,
          .end = start + length, .calendar = "Work"};
}

CalendarEvent allDay(std::string title, Date start) {
  CalendarEvent event = timed(std::move(title), start, 24h);
  event.isAllDay = true;
  return event;
}

class CalendarContextTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeCalendarStore> store_ = std::make_shared<FakeCalendarStore>();
  CalendarContext context_{{.store = [this] { return std::shared_ptr<CalendarStore>(store_); },
                            .addedFolders = [] { return std::vector<std::string>{}; }}};
  const DateInterval day_{kNow, kNow + 24h};
};

TEST_F(CalendarContextTest, withoutAReadableCalendarNothingIsReadAndMeetingsAskForAccess) {
  store_->setEvents({timed("Standup", kNow)});
  store_->setReadable(false);
  EXPECT_FALSE(context_.authorized());
  EXPECT_FALSE(context_.requestAccess());
  EXPECT_TRUE(context_.events(day_).empty());
  for (const DateInterval range : {day_, DateInterval{kNow, kNow + 30 * 24h}}) {
    EXPECT_EQ(context_.meetings(range),
              CalendarContextResult{.notice = "Allow Calendar access in Settings \u2192 Search"});
  }
  EXPECT_EQ(store_->reads(), 0);
  store_->setReadable(true);
  EXPECT_TRUE(context_.requestAccess());
  EXPECT_EQ(context_.events(day_).size(), 1u);
}

TEST_F(CalendarContextTest, meetingRangesOfMoreThanSevenDaysAreRefused) {
  store_->setEvents({timed("Standup", kNow)});
  EXPECT_EQ(context_.meetings({kNow, kNow + 604800s}).meetings.size(), 1u);
  EXPECT_EQ(context_.meetings({kNow, kNow + 604801s}),
            CalendarContextResult{.notice = "Narrow the meeting date to seven days or less"});
}

TEST_F(CalendarContextTest, meetingsAreTimedEventsUpTo200AndALongAnswerIsNoted) {
  struct Row {
    const char* name;
    int timedEvents;
    int allDayEvents;
    std::size_t meetings;
    bool noted;
  };
  for (const Row& row : {Row{"150 timed and 60 all-day", 150, 60, 150, true},
                         Row{"250 timed", 250, 0, 200, true},
                         Row{"200 timed", 200, 0, 200, false}}) {
    std::vector<CalendarEvent> events;
    for (int i = 0; i < row.timedEvents; ++i) events.push_back(timed("Meet", kNow + i * 1min));
    for (int i = 0; i < row.allDayEvents; ++i) events.push_back(allDay("Holiday", kNow));
    store_->setEvents(events);
    const CalendarContextResult result = context_.meetings(day_);
    EXPECT_EQ(result.meetings.size(), row.meetings) << row.name;
    const std::optional<std::string> limited = "Calendar results limited; narrow the date";
    EXPECT_EQ(result.notice, row.noted ? limited : std::nullopt) << row.name;
  }
}

TEST_F(CalendarContextTest, titlesAreFilledInAndCut) {
  const std::string longTitle(300, 'x');
  store_->setEvents({timed("", kNow), timed(longTitle, kNow + 1h)});
  const auto events = context_.events(day_);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].title, "Untitled event");
  EXPECT_EQ(events[1].title, std::string(256, 'x'));
  const auto meetings = context_.meetings(day_).meetings;
  ASSERT_EQ(meetings.size(), 2u);
  EXPECT_EQ(meetings[0], (MivoraMeeting{"Meeting", kNow, kNow + 30min}));
  EXPECT_EQ(meetings[1].title, std::string(256, 'x'));
}

TEST_F(CalendarContextTest, eventsAreReadUpTo5000) {
  store_->setEvents(std::vector<CalendarEvent>(5001, timed("Standup", kNow)));
  EXPECT_EQ(context_.events(day_).size(), 5000u);
}

TEST_F(CalendarContextTest, aStoppedCallerGetsNoMeetingsAndNoNotice) {
  store_->setEvents(std::vector<CalendarEvent>(300, timed("Standup", kNow)));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(context_.meetings(day_, stop.get_token()), CalendarContextResult{});
}

TEST(CalendarEvent, searchTextKeepsTheEmptyPieces) {
  CalendarEvent event = timed("Lunch", kNow);
  event.attendees = std::vector<std::string>{"Ana", "Bo"};
  EXPECT_EQ(event.searchText(), "Lunch Work  Ana Bo ");
  event.location = "Cafe";
  event.notes = std::string(600, 'n');
  EXPECT_EQ(event.searchText(), "Lunch Work Cafe Ana Bo " + std::string(500, 'n'));
}

}  // namespace
}  // namespace mivora
