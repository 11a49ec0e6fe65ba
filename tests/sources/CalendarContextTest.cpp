#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/sources/CalendarContext.h"
#include "runtime/FailureLines.h"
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
  const auto untitled = context_.events(
      day_, {.keeps = [](const CalendarEvent& event) { return event.title == "Untitled event"; }});
  ASSERT_EQ(untitled.size(), 1u);
  EXPECT_EQ(untitled[0].start, kNow);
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

// A read that does not end (a calendar libical takes minutes over) holds the calendars; later
// calls wait for it only within their own time, then answer without events, said once.
TEST_F(CalendarContextTest, aCallWaitsForAStalledReadOnlyWithinItsTime) {
  const testenv::FailureLines failures;
  store_->setEvents({timed("Standup", kNow)});
  std::promise<void> inside;
  std::promise<void> release;
  auto stalled = std::async(std::launch::async, [&] {
    auto mayGoOn = release.get_future();
    return context_.events(day_, {.keeps = [&](const CalendarEvent&) {
                                    inside.set_value();
                                    mayGoOn.wait();
                                    return true;
                                  }});
  });
  ASSERT_EQ(inside.get_future().wait_for(30s), std::future_status::ready);

  EXPECT_TRUE(context_.events(day_, {.deadline = std::chrono::steady_clock::now() + 50ms}).empty());
  EXPECT_EQ(context_.meetings(day_), CalendarContextResult{});
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(context_.events(day_, {.stop = stop.get_token()}).empty());

  release.set_value();
  EXPECT_EQ(stalled.get().size(), 1u);
  EXPECT_EQ(context_.meetings(day_).meetings.size(), 1u);
  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("calendar: the calendars were still being read")) << lines[0];
}

// Calendars read one file a tick for a while, then no more (a share that stopped): the wait
// goes on past its bound while files are read, and ends once none was read for the bound.
class SlowlyReadCalendars final : public CalendarStore {
 public:
  explicit SlowlyReadCalendars(int files) : files_(files) {}
  bool hasReadableCalendar(const std::vector<std::filesystem::path>&) const override {
    return true;
  }
  std::vector<CalendarEvent> events(DateInterval, std::size_t,
                                    const std::vector<std::filesystem::path>&,
                                    const Reading&) const override {
    return {};
  }
  std::shared_ptr<void> listen(std::function<void()> heard) const override {
    auto listener = std::make_shared<std::function<void()>>(std::move(heard));
    heard_ = listener;
    return listener;
  }
  // Reads its files, one every 50 ms, and is never done: the deadline or a stop ends the wait.
  bool waitUntilRead(const std::vector<std::filesystem::path>&, Reading::Deadline deadline,
                     std::stop_token stop) const override {
    std::mutex mutex;
    std::condition_variable_any tick;
    std::unique_lock lock(mutex);
    for (int read = 0; !stop.stop_requested() && std::chrono::steady_clock::now() < deadline;
         ++read) {
      if (read < files_) {
        if (const auto heard = heard_.lock()) (*heard)();
      }
      tick.wait_for(lock, stop, 50ms, [] { return false; });
    }
    return false;
  }

 private:
  const int files_;
  mutable std::weak_ptr<std::function<void()>> heard_;
};

TEST(CalendarContextReading, theReadIsWaitedForWhileItMovesOnAndGivenUpOnceItStops) {
  const testenv::FailureLines failures;
  const auto store = std::make_shared<SlowlyReadCalendars>(/*files=*/20);
  const CalendarContext context{{.store = [store] { return std::shared_ptr<CalendarStore>(store); },
                                 .addedFolders = [] { return std::vector<std::string>{}; }}};
  const auto started = std::chrono::steady_clock::now();

  EXPECT_FALSE(context.waitUntilRead(300ms));

  EXPECT_GE(std::chrono::steady_clock::now() - started, 19 * 50ms + 300ms)
      << "the last of twenty files read a tick apart, then the bound without a read";
  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("calendar: the calendars were still being read")) << lines[0];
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
