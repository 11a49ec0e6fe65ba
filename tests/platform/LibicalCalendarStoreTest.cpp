#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/linux/WatchBudget.h"
#include "runtime/FailureLines.h"
#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"
#include "platform/linux/JudgedUserStorage.h"
#include "platform/linux/ICalendarFile.h"
#include "platform/linux/ICalendarOutlines.h"
#include "platform/linux/ICalendarParts.h"
#include "platform/linux/ICalendarTimeZones.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kVdir = fs::path(MIVORA_TEST_FIXTURES) / "calendar" / "vdir";

// "2026-03-16T09:00Z"
std::string utc(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%MZ", &fields);
  return text;
}

Date at(int year, int month, int day) {
  std::tm fields{.tm_mday = day, .tm_mon = month - 1, .tm_year = year - 1900};
  return std::chrono::system_clock::from_time_t(timegm(&fields));
}

std::vector<std::string> listing(const std::vector<CalendarEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& event : events) {
    lines.push_back(event.title + " " + utc(event.start) + "/" + utc(event.end) +
                    (event.isAllDay ? " all day" : ""));
  }
  return lines;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string calendar(const std::string& events, const std::string& header = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + header + events +
         "END:VCALENDAR\r\n";
}

std::string vevent(const std::string& uid, const std::string& summary, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\n" + lines + "END:VEVENT\r\n";
}

// The process's local zone for as long as it lives.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) : variable_(std::in_place, "TZ", zone) { tzset(); }
  ~LocalZone() {
    variable_.reset();
    tzset();
  }

 private:
  std::optional<platformtest::ScopedEnvironment> variable_;
};

// Local time is Berlin's: floating times and all-day dates are read in it.
class LibicalCalendarStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mivora-calendars-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  LocalZone zone_{"Europe/Berlin"};
  fs::path folder_;
  LibicalCalendarStore store_;
  const DateInterval tenWeeks_{at(2026, 3, 16), at(2026, 5, 25)};
};

TEST_F(LibicalCalendarStoreTest, readsAVdirMadeByKhalWithItsRepeatsExceptionsAndZones) {
  const auto events = store_.events(tenWeeks_, 5000, {kVdir});
  EXPECT_EQ(listing(events),
            (std::vector<std::string>{
                "Dentist 2026-03-20T13:00Z/2026-03-20T14:00Z",
                "Company offsite 2026-04-01T22:00Z/2026-04-02T22:00Z all day",
                "Standup 2026-03-16T09:00Z/2026-03-16T10:00Z",
                "Standup 2026-03-23T09:00Z/2026-03-23T10:00Z",
                "Standup 2026-03-30T08:00Z/2026-03-30T09:00Z",
                "Standup 2026-04-20T08:00Z/2026-04-20T09:00Z",
                "Standup 2026-05-04T08:00Z/2026-05-04T09:00Z",
                "Standup 2026-05-11T08:00Z/2026-05-11T09:00Z",
                "Standup 2026-05-18T08:00Z/2026-05-18T09:00Z",
                "Standup (moved) 2026-04-14T14:00Z/2026-04-14T15:00Z",
            }));
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(*events[0].location, "Main Street 5");
  EXPECT_EQ(events[0].calendar, "Work");
  EXPECT_EQ(*events[2].identifier, "ENX2P8V0MYQ8BP91PWIM7XEBY92AT7RA09XP");
  EXPECT_EQ(*events[2].attendees, (std::vector<std::string>{"Ana Lima", "Bo Chen"}));
  EXPECT_EQ(*events[2].notes, "Weekly standup notes");
  EXPECT_EQ(store_.events(tenWeeks_, 3, {kVdir}).size(), 3u);
  EXPECT_EQ(listing(store_.events({at(2026, 3, 30) + 8h + 30min, at(2026, 4, 6)}, 5000, {kVdir})),
            (std::vector<std::string>{
                "Company offsite 2026-04-01T22:00Z/2026-04-02T22:00Z all day",
                "Standup 2026-03-30T08:00Z/2026-03-30T09:00Z",
            }));
}

// khal writes the title, place and notes with the escapes of iCalendar text (a backslash
// before a comma, a semicolon, a backslash; "\n" for a line break).
TEST_F(LibicalCalendarStoreTest, textsWrittenWithEscapesByKhalAreReadAsTyped) {
  const auto events =
      store_.events(tenWeeks_, 5000, {fs::path(MIVORA_TEST_FIXTURES) / "calendar" / "escaped"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].title, "Review; budget, Q3");
  EXPECT_EQ(*events[0].location, "Hall 3, North Wing");
  EXPECT_EQ(*events[0].notes, "Bring the C:\\budget folder;\nprintouts, badges");
  EXPECT_EQ(*events[0].identifier, "6YRR768WBWR42UHJB24IWJGY08D25EP0RDBH");
}

TEST_F(LibicalCalendarStoreTest, anInstanceRenamedAtItsOwnTimeStandsInForItsOccurrence) {
  write(folder_ / "a.ics",
        calendar(vevent("r", "Sync", "DTSTART:20260401T100000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n") +
                 vevent("r", "Sync with guests",
                        "DTSTART:20260402T100000Z\r\nRECURRENCE-ID:20260402T100000Z\r\n")));
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})),
            (std::vector<std::string>{"Sync 2026-04-01T10:00Z/2026-04-01T10:00Z",
                                      "Sync with guests 2026-04-02T10:00Z/2026-04-02T10:00Z"}));
}

TEST_F(LibicalCalendarStoreTest, findsEvolutionsLocalCalendarsByTheirNameAndAccessFollowsTheFiles) {
  const fs::path data = folder_ / "data";
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", data.c_str());
  // Answered from what the folders' readers found, never from a look at the files.
  EXPECT_TRUE(platformtest::eventually([&] { return !store_.hasReadableCalendar({}); }));
  write(data / "evolution/calendar/system/calendar.ics",
        calendar(vevent("u1", "Dentist", "DTSTART:20260320T130000Z\r\nDURATION:PT45M\r\n"),
                 "X-WR-CALNAME:Personal\r\n"));
  write(data / "Mivora/calendars/team/a.ics",
        calendar(vevent("u2", "Review", "DTSTART:20260321T130000Z\r\n")));
  EXPECT_TRUE(platformtest::eventually([&] { return store_.hasReadableCalendar({}); }));
  const auto events = store_.events(tenWeeks_, 5000, {});
  EXPECT_EQ(listing(events), (std::vector<std::string>{
                                 "Review 2026-03-21T13:00Z/2026-03-21T13:00Z",
                                 "Dentist 2026-03-20T13:00Z/2026-03-20T13:45Z"}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].calendar, "team");
  EXPECT_EQ(events[1].calendar, "Personal");
}

TEST_F(LibicalCalendarStoreTest, aChangedFileIsReadAgain) {
  const fs::path file = folder_ / "cal/a.ics";
  write(file, calendar(vevent("u1", "Old", "DTSTART:20260320T130000Z\r\n")));
  EXPECT_EQ(store_.events(tenWeeks_, 10, {folder_})[0].title, "Old");
  write(file, calendar(vevent("u1", "Newer", "DTSTART:20260320T130000Z\r\n")));
  fs::last_write_time(file, fs::last_write_time(file) + 2s);
  EXPECT_EQ(store_.events(tenWeeks_, 10, {folder_})[0].title, "Newer");
}

struct BadInputRow {
  const char* name;
  // Made when the case runs: registering every case copies its row several times, and one
  // row's file is over 16 MiB.
  std::string (*contents)();
  std::vector<std::string> expected;  // the events read from the file besides the good one's
};

class LibicalCalendarBadInput : public LibicalCalendarStoreTest,
                                public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(LibicalCalendarBadInput, leavesOutWhatCannotBeReadAndReadsTheRest) {
  const BadInputRow& row = GetParam();
  write(folder_ / "a-good.ics", calendar(vevent("good", "Good", "DTSTART:20260401T100000Z\r\n")));
  write(folder_ / "b-bad.ics", row.contents());
  std::vector<std::string> expected = {"Good 2026-04-01T10:00Z/2026-04-01T10:00Z"};
  expected.insert(expected.end(), row.expected.begin(), row.expected.end());
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), expected);
}

const std::string kTimed = vevent("t", "Timed", "DTSTART:20260402T100000Z\r\n");

INSTANTIATE_TEST_SUITE_P(
    Rows, LibicalCalendarBadInput,
    ::testing::Values(
        BadInputRow{"notICalendar", [] { return std::string("Hello, this is a note.\n"); }, {}},
        BadInputRow{"truncated", [] { return calendar(kTimed).substr(0, 90); }, {}},
        BadInputRow{"over16MiBOfNotesIsRead",
                    [] {
                      return calendar(kTimed + vevent("n", "Notes",
                                                      "DTSTART:20260402T100000Z\r\nDESCRIPTION:" +
                                                          std::string(17 << 20, 'x') + "\r\n"));
                    },
                    {"Timed 2026-04-02T10:00Z/2026-04-02T10:00Z",
                     "Notes 2026-04-02T10:00Z/2026-04-02T10:00Z"}},
        BadInputRow{"invalidUtf8",
                    [] { return calendar(vevent("u", "Caf\xE9", "DTSTART:20260402T100000Z\r\n")); },
                    {}},
        BadInputRow{"unknownZoneIsFloating",
                    [] {
                      return calendar(vevent("u", "Floating",
                                             "DTSTART;TZID=Mars/Olympus:20260402T100000\r\n"));
                    },
                    {"Floating 2026-04-02T08:00Z/2026-04-02T08:00Z"}},
        BadInputRow{"endBeforeStartIsZeroLength",
                    [] {
                      return calendar(vevent("u", "Backwards",
                                             "DTSTART:20260402T100000Z\r\nDTEND:20260402T090000Z\r\n"));
                    },
                    {"Backwards 2026-04-02T10:00Z/2026-04-02T10:00Z"}},
        BadInputRow{"noStartIsSkipped",
                    [] { return calendar(vevent("u", "Startless", "") + kTimed); },
                    {"Timed 2026-04-02T10:00Z/2026-04-02T10:00Z"}},
        BadInputRow{"cancelledIsSkipped",
                    [] {
                      return calendar(vevent("u", "Off",
                                             "DTSTART:20260402T100000Z\r\nSTATUS:CANCELLED\r\n"));
                    },
                    {}},
        // The clock holds no time after 2262 or before 1677: such occurrences are left out,
        // the rest of the event's are read.
        BadInputRow{"dailyFrom2300IsLeftOut",
                    [] {
                      return calendar(vevent("u", "Far",
                                             "DTSTART:23000101T100000Z\r\nRRULE:FREQ=DAILY\r\n") +
                                      kTimed);
                    },
                    {"Timed 2026-04-02T10:00Z/2026-04-02T10:00Z"}},
        BadInputRow{"yearlyFrom1600KeepsOnlyItsLaterOccurrences",
                    [] {
                      return calendar(vevent("u", "Old",
                                             "DTSTART:16000403T100000Z\r\nDTEND:16000403T110000Z\r\n"
                                             "RRULE:FREQ=YEARLY\r\n"));
                    },
                    {"Old 2026-04-03T10:00Z/2026-04-03T11:00Z"}}),
    rowName);

// Widened to whole days, a range from the clock's first instant reaches before it.
TEST_F(LibicalCalendarStoreTest, aRangeFromTheClocksFirstInstantFindsTheEvents) {
  write(folder_ / "a.ics", calendar(vevent("good", "Good", "DTSTART:20260401T100000Z\r\n") +
                                    vevent("d", "Daily", "DTSTART:20260401T120000Z\r\n"
                                                         "RRULE:FREQ=DAILY;COUNT=2\r\n")));
  EXPECT_EQ(listing(store_.events({Date::min(), Date::max()}, 10, {folder_})),
            (std::vector<std::string>{"Good 2026-04-01T10:00Z/2026-04-01T10:00Z",
                                      "Daily 2026-04-01T12:00Z/2026-04-01T12:00Z",
                                      "Daily 2026-04-02T12:00Z/2026-04-02T12:00Z"}));
}

TEST_F(LibicalCalendarStoreTest, aPipeNamedLikeACalendarIsNotRead) {
  write(folder_ / "a-good.ics", calendar(vevent("good", "Good", "DTSTART:20260401T100000Z\r\n")));
  ASSERT_EQ(mkfifo((folder_ / "pipe.ics").c_str(), 0600), 0);
  EXPECT_EQ(store_.events(tenWeeks_, 5000, {folder_}).size(), 1u);
}

TEST_F(LibicalCalendarStoreTest, anEndlessEverySecondRuleStopsAtTheLimitAndTheRangeEnd) {
  write(folder_ / "a.ics", calendar(vevent("s", "Tick", "DTSTART:20240101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n")));
  const auto events = store_.events(tenWeeks_, 5000, {folder_});
  ASSERT_EQ(events.size(), 5000u);
  EXPECT_GE(events.front().start, tenWeeks_.start);
  const DateInterval lastSeconds{tenWeeks_.end - 10s, tenWeeks_.end};
  const auto tail = store_.events(lastSeconds, 5000, {folder_});
  ASSERT_FALSE(tail.empty());
  EXPECT_LE(tail.size(), 11u);
  EXPECT_LE(tail.back().start, lastSeconds.end);
}

// An event repeating every minute, first in its file, never takes all the room: the events
// after it are still answered, and it fills the room they leave.
TEST_F(LibicalCalendarStoreTest, anEventRepeatingEveryMinuteLeavesRoomForTheFilesOtherEvents) {
  write(folder_ / "a.ics",
        calendar(vevent("tick", "Tick", "DTSTART:20240101T000000Z\r\nRRULE:FREQ=MINUTELY\r\n") +
                 vevent("d", "Dentist", "DTSTART:20260402T150000Z\r\n")));
  const auto events = store_.events(tenWeeks_, 5000, {folder_});
  EXPECT_EQ(events.size(), 5000u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const CalendarEvent& event) { return event.title == "Dentist"; }),
            1);
}

// Ten meetings every weekday since 2024 fill the 5,000 occurrences of 765 days on their own;
// the calendar after theirs still gets its share of the room.
TEST_F(LibicalCalendarStoreTest, aBusyCalendarLeavesRoomForTheNextCalendarsEvents) {
  std::string meetings;
  for (int i = 0; i < 10; ++i) {
    meetings += vevent("m" + std::to_string(i), "Meeting " + std::to_string(i),
                       "DTSTART:20240101T1" + std::to_string(i) + "0000Z\r\nDURATION:PT30M\r\n"
                       "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n");
  }
  write(folder_ / "a-work.ics", calendar(meetings));
  write(folder_ / "b-personal.ics",
        calendar(vevent("d", "Dentist", "DTSTART:20260407T120000Z\r\n")));
  const DateInterval askedWithoutADate{tenWeeks_.start - 365 * 24h, tenWeeks_.start + 400 * 24h};
  const auto events = store_.events(askedWithoutADate, 5000, {folder_});
  EXPECT_EQ(events.size(), 5000u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const CalendarEvent& event) { return event.title == "Dentist"; }),
            1);
  EXPECT_EQ(events.back().title, "Dentist") << "each calendar's events come after the one before";
}

// Ten events, one a day from 1 April 2026: "Event 0" to "Event 9".
std::string tenDays() {
  std::string events;
  for (int day = 0; day < 10; ++day) {
    events += vevent("e" + std::to_string(day), "Event " + std::to_string(day),
                     "DTSTART:202604" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1) +
                         "T100000Z\r\n");
  }
  return events;
}

std::vector<std::string> titles(const std::vector<CalendarEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.title);
  return names;
}

// The words choose the events before they take room, each event asked about once however
// often it repeats, in a weekday meeting's calendar and in the next one.
TEST_F(LibicalCalendarStoreTest, onlyTheEventsTheReadingKeepsTakeRoom) {
  write(folder_ / "a-work.ics",
        calendar(vevent("m", "Standup", "DTSTART:20240101T090000Z\r\nDURATION:PT15M\r\n"
                                        "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n") +
                 vevent("r", "Dentist recall letter", "DTSTART:20260320T090000Z\r\n")));
  write(folder_ / "b-personal.ics",
        calendar(vevent("d", "Dentist", "DTSTART:20260407T120000Z\r\n")));
  int asked = 0;
  const CalendarStore::Reading dentist{.keeps = [&asked](const CalendarEvent& event) {
    ++asked;
    return event.title.starts_with("Dentist");
  }};
  const auto events = store_.events(tenWeeks_, 2, {folder_}, dentist);
  EXPECT_EQ(titles(events), (std::vector<std::string>{"Dentist recall letter", "Dentist"}));
  EXPECT_EQ(asked, 3);
}

// Once stopped, a read ends between two events and answers what it read until then.
TEST_F(LibicalCalendarStoreTest, aStoppedReadEndsBetweenEventsWithWhatItRead) {
  write(folder_ / "a.ics", calendar(tenDays()));
  std::stop_source stop;
  int asked = 0;
  const CalendarStore::Reading stoppedAtTheThird{
      .keeps =
          [&](const CalendarEvent&) {
            if (++asked == 3) stop.request_stop();
            return true;
          },
      .stop = stop.get_token()};
  EXPECT_EQ(titles(store_.events(tenWeeks_, 5000, {folder_}, stoppedAtTheThird)),
            (std::vector<std::string>{"Event 0", "Event 1"}));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(store_.events(tenWeeks_, 5000, {folder_}, {.stop = stop.get_token()}).empty());
}

// Past its deadline an answer ends as a stopped one does, and the failure log names the file
// it was going through, once.
TEST_F(LibicalCalendarStoreTest, aReadPastItsDeadlineAnswersWhatItReadAndIsToldOnce) {
  const testenv::FailureLines failures;
  write(folder_ / "a.ics", calendar(tenDays()));
  ASSERT_EQ(store_.events(tenWeeks_, 5000, {folder_}).size(), 10u);  // read, then answered from
  for (int read = 0; read < 2; ++read) {
    const auto deadline = std::chrono::steady_clock::now() + 20ms;
    int asked = 0;
    const CalendarStore::Reading slow{.keeps =
                                          [&](const CalendarEvent&) {
                                            if (++asked == 3) {
                                              while (std::chrono::steady_clock::now() < deadline) {
                                                std::this_thread::yield();
                                              }
                                            }
                                            return true;
                                          },
                                      .deadline = deadline};
    EXPECT_EQ(titles(store_.events(tenWeeks_, 5000, {folder_}, slow)),
              (std::vector<std::string>{"Event 0", "Event 1"}));
  }
  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "calendar: a search ran out of time for the calendars while " +
                          (folder_ / "a.ics").string() +
                          " was read; it was answered with the events read by then");
}

// A rule libical steps through slowly (each step of "every minute of Monday's nine o'clock
// hour" walks the week minute by minute) ends at the reading's deadline within its walk: forty
// of them from 2010 would take minutes.
TEST_F(LibicalCalendarStoreTest, aSlowRuleStopsWithinItsWalkAtTheReadingsDeadline) {
  std::string checks;
  for (int i = 0; i < 40; ++i) {
    checks += vevent("c" + std::to_string(i), "Check " + std::to_string(i),
                     "DTSTART:20100104T090000Z\r\nDURATION:PT1M\r\n"
                     "RRULE:FREQ=MINUTELY;BYDAY=MO;BYHOUR=9;COUNT=100000000\r\n");
  }
  const auto file = ICalendarFile::parse(calendar(checks));
  ASSERT_TRUE(file);
  std::vector<CalendarEvent> into;
  file->appendOccurrences(tenWeeks_, 5000, "Checks", into,
                          {.deadline = std::chrono::steady_clock::now() + 50ms});
  // Reaching 2026 takes one event about 53,000 steps (sixty a week since 2010).
  EXPECT_LT(file->ruleSteps(), 50'000u);
  EXPECT_TRUE(into.empty());
}

// A read that does not end holds the store; a later read waits for it only until its own
// deadline, answers nothing, and says so once.
TEST_F(LibicalCalendarStoreTest, aLaterReadDoesNotQueueBehindAStalledOne) {
  const testenv::FailureLines failures;
  write(folder_ / "a.ics", calendar(tenDays()));
  std::promise<void> inside;
  std::promise<void> release;
  auto stalled = std::async(std::launch::async, [&] {
    auto mayGoOn = release.get_future();
    bool first = true;
    return store_.events(tenWeeks_, 5000, {folder_}, {.keeps = [&](const CalendarEvent&) {
                                                        if (std::exchange(first, false)) {
                                                          inside.set_value();
                                                          mayGoOn.wait();
                                                        }
                                                        return true;
                                                      }});
  });
  ASSERT_EQ(inside.get_future().wait_for(30s), std::future_status::ready);
  for (int read = 0; read < 2; ++read) {
    EXPECT_TRUE(store_.events(tenWeeks_, 5000, {folder_},
                              {.deadline = std::chrono::steady_clock::now() + 20ms})
                    .empty());
  }
  release.set_value();
  EXPECT_EQ(stalled.get().size(), 10u);
  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("calendar: the calendars were still being read")) << lines[0];
}

// Bytes the heap hands out at this moment, mapped blocks included.
std::size_t heapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

std::size_t notesLength(const CalendarEvent& event) {
  return event.notes->value_or("").size();
}

std::string minutelyWithNotes(std::size_t notesBytes) {
  return vevent("tick", "Tick",
                "DTSTART:20260401T000000Z\r\nDURATION:PT1M\r\nRRULE:FREQ=MINUTELY\r\n"
                "DESCRIPTION:" + std::string(notesBytes, 'n') + "\r\n");
}

// The heap a day's answer holds (with the store's parsed file) for a calendar of an ordinary
// event and an event repeating every minute whose notes are `notesBytes` long.
std::size_t heapHeldForADayOfNotes(const fs::path& folder, std::size_t notesBytes) {
  write(folder / "a.ics", calendar(vevent("d", "Dentist", "DTSTART:20260402T150000Z\r\n") +
                                   minutelyWithNotes(notesBytes)));
  const LibicalCalendarStore store;
  const DateInterval twoHours{at(2026, 4, 2) + 14h, at(2026, 4, 2) + 16h};
  const std::size_t before = heapInUse();
  const auto events = store.events(twoHours, 5000, {folder});
  const std::size_t held = heapInUse() - std::min(before, heapInUse());
  EXPECT_EQ(events.size(), 122u);  // the dentist and 121 ticks (both ends of the range touch one)
  EXPECT_EQ(listing({events.front()}), (std::vector<std::string>{
                                           "Dentist 2026-04-02T15:00Z/2026-04-02T15:00Z"}));
  EXPECT_TRUE(std::all_of(events.begin() + 1, events.end(), [](const CalendarEvent& event) {
    return event.title == "Tick" && notesLength(event) == CalendarEvent::kKeptNotesCharacters;
  }));
  return held;
}

// The occurrences of a repeating event share its notes, of which only what is shown is kept:
// the memory of an answer grows with neither the notes nor their product with the occurrences.
TEST_F(LibicalCalendarStoreTest, theOccurrencesOfAnEventWithLongNotesShareWhatIsShownOfThem) {
  constexpr std::size_t kShortNotes = 128 << 10;
  constexpr std::size_t kLongNotes = 1 << 20;
  const std::size_t shortHeld = heapHeldForADayOfNotes(folder_ / "short", kShortNotes);
  const std::size_t longHeld = heapHeldForADayOfNotes(folder_ / "long", kLongNotes);
  // Copied into each of the 121 occurrences, the notes would add 100 MB.
  EXPECT_LT(longHeld, shortHeld + 4 * (kLongNotes - kShortNotes))
      << "held " << shortHeld << " bytes for short notes, " << longHeld << " for long ones";
}

// Four ordinary events a day from 2006 on, each with a paragraph of notes, until they hold
// `bytes` (20 MB reach 2019).
std::string yearsOfEvents(std::size_t bytes) {
  std::string events;
  const std::string notes(900, 'a');
  for (int n = 0; events.size() < bytes; ++n) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(at(2006, 1, 1) + (n / 4) * 24h + (9 + 2 * (n % 4)) * 1h);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char start[32];
    std::strftime(start, sizeof start, "%Y%m%dT%H0000Z", &fields);
    events += vevent("old-" + std::to_string(n), "Old " + std::to_string(n),
                     std::string("DTSTART:") + start + "\r\nDESCRIPTION:" + notes + "\r\n");
  }
  return events;
}

TEST_F(LibicalCalendarStoreTest, aCalendarThatGrewPastSixteenMegabytesIsReadWhole) {
  const fs::path data = folder_ / "data";
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", data.c_str());
  const fs::path file = data / "evolution/calendar/system/calendar.ics";
  write(file, calendar(yearsOfEvents(20 << 20) +
                       vevent("u1", "Dentist", "DTSTART:20260320T130000Z\r\nDURATION:PT45M\r\n")));
  ASSERT_GT(fs::file_size(file), 20u << 20);
  EXPECT_TRUE(store_.hasReadableCalendar({}));
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {})),
            (std::vector<std::string>{"Dentist 2026-03-20T13:00Z/2026-03-20T13:45Z"}));
  EXPECT_EQ(store_.events({at(2006, 1, 1), at(2006, 1, 2) + 12h}, 5000, {}).size(), 6u);
}

// A file past the limit is named in the failure log as too large; access stays, and the other
// calendars are read.
TEST_F(LibicalCalendarStoreTest, aCalendarPastTheLimitIsReportedAsTooLargeNotAsUnreadable) {
  const testenv::FailureLines failures;
  const fs::path data = folder_ / "data";
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", data.c_str());
  const fs::path huge = data / "evolution/calendar/huge/calendar.ics";
  write(huge, "");
  fs::resize_file(huge, LibicalCalendarStore::kMaxFileBytes + 1);  // sparse: costs no disk
  EXPECT_TRUE(store_.hasReadableCalendar({}));
  write(data / "evolution/calendar/system/calendar.ics",
        calendar(vevent("u1", "Dentist", "DTSTART:20260320T130000Z\r\n")));
  EXPECT_EQ(store_.events(tenWeeks_, 5000, {}).size(), 1u);
  EXPECT_EQ(store_.events(tenWeeks_, 5000, {}).size(), 1u);
  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u);  // once for the file as it is, not once a search
  EXPECT_TRUE(lines[0].starts_with("calendar: ")) << lines[0];
  EXPECT_NE(lines[0].find("too large"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(huge.string()), std::string::npos) << lines[0];
}

std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// The failure lines that name `file`.
std::vector<std::string> linesNaming(const testenv::FailureLines& failures, const fs::path& file) {
  std::vector<std::string> naming;
  for (const auto& line : failures.lines()) {
    if (line.find(file.string()) != std::string::npos) naming.push_back(line);
  }
  return naming;
}

// libical frees nested components by recursion: 300,000 levels ran it out of stack. The file is
// refused before libical sees it, said once, and the other calendars are read.
TEST_F(LibicalCalendarStoreTest, aCalendarNestedDeeperThanAnyRealOneIsLeftOutWithOneLine) {
  const testenv::FailureLines failures;
  constexpr std::size_t kLevels = 300'000;
  write(folder_ / "a-good.ics", calendar(vevent("good", "Good", "DTSTART:20260401T100000Z\r\n")));
  const fs::path deep = folder_ / "b-deep.ics";
  write(deep, calendar(vevent("deep", "Deep", "DTSTART:20260401T110000Z\r\n" +
                                                  repeated("BEGIN:X-N\r\n", kLevels) +
                                                  repeated("END:X-N\r\n", kLevels))));
  const std::vector<std::string> good = {"Good 2026-04-01T10:00Z/2026-04-01T10:00Z"};
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), good);
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), good);
  const auto lines = linesNaming(failures, deep);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "calendar: the calendar file " + deep.string() +
                          " is left out: its components nest more than 64 deep (a calendar nests "
                          "3: an alarm in an event in a calendar)");
}

// Ten million EXDATE lines in one event took libical past 3 GB. An event of more lines than
// any calendar program writes is left out, said once; the file's other events are read, and
// one with many exceptions within the bound keeps them.
TEST_F(LibicalCalendarStoreTest, anEventWithMoreLinesThanAnyRealOneIsLeftOutWithOneLine) {
  const testenv::FailureLines failures;
  const fs::path file = folder_ / "a.ics";
  // A daily event excepted on each of its first 90,000 days but the 2nd of April 2026.
  std::string exceptions;
  const std::time_t first = std::chrono::system_clock::to_time_t(at(2026, 3, 1) + 10h);
  const std::time_t kept = std::chrono::system_clock::to_time_t(at(2026, 4, 2) + 10h);
  for (std::time_t day = 0; day < 90'000; ++day) {
    const std::time_t instant = first + day * 86'400;
    if (instant == kept) continue;
    std::tm fields{};
    gmtime_r(&instant, &fields);
    char line[40];
    std::strftime(line, sizeof line, "EXDATE:%Y%m%dT%H%M%SZ\r\n", &fields);
    exceptions += line;
  }
  write(file, calendar(vevent("d", "Dentist", "DTSTART:20260401T150000Z\r\n") +
                       vevent("x", "Excepted", "DTSTART:20260301T100000Z\r\nRRULE:FREQ=DAILY\r\n" + exceptions) +
                       vevent("big", "Big", "DTSTART:20260401T100000Z\r\n" +
                                                repeated("EXDATE:20200101T100000Z\r\n", ICalendarParts::kMaxPartLines)) +
                       vevent("s", "Sync", "DTSTART:20260403T100000Z\r\n")));
  const std::vector<std::string> read = {"Dentist 2026-04-01T15:00Z/2026-04-01T15:00Z",
                                         "Excepted 2026-04-02T10:00Z/2026-04-02T10:00Z",
                                         "Sync 2026-04-03T10:00Z/2026-04-03T10:00Z"};
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), read);
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), read);
  const auto lines = linesNaming(failures, file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "calendar: in the calendar file " + file.string() +
                          ", 1 event with more than 100,000 lines or 16 MB is left out");
}

// libical lists a zone's changes up to 2582 at most, and listed them all again for each time
// converted past that: a few hundred events in the year 3000 took seconds each answer. Such a
// time is past what the clock holds and is never converted.
TEST_F(LibicalCalendarStoreTest, eventsPastTheClocksEndHaveNoZoneListedAgain) {
  constexpr int kFarEvents = 200;
  std::string events = vevent("near", "Near", "DTSTART;TZID=Eastern Standard Time:20260402T100000\r\n");
  for (int n = 0; n < kFarEvents; ++n) {
    events += vevent("far-" + std::to_string(n), "Far",
                     "DTSTART;TZID=Eastern Standard Time:30000402T100000\r\nRRULE:FREQ=YEARLY\r\n");
  }
  write(folder_ / "a.ics",
        calendar("BEGIN:VTIMEZONE\r\nTZID:Eastern Standard Time\r\n"
                 "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\n"
                 "TZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\n"
                 "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\n"
                 "TZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
                 "END:VTIMEZONE\r\n" + events));
  const std::uint64_t before = ICalendarFile::zoneListingsAgain();
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})),
            std::vector<std::string>{"Near 2026-04-02T14:00Z/2026-04-02T14:00Z"});
  EXPECT_EQ(listing(store_.events({Date::min(), Date::max()}, 5000, {folder_})),
            std::vector<std::string>{"Near 2026-04-02T14:00Z/2026-04-02T14:00Z"});
  EXPECT_EQ(ICalendarFile::zoneListingsAgain() - before, 0u);
}

struct ZoneRow {
  const char* name;
  std::string zone;         // a VTIMEZONE
  const char* tzid;         // the zone an event at 10:00 on the 2nd of April 2026 names
  std::string expected;     // the event's listing
  bool used;                // the file's zone is used: no failure line
};

class LibicalCalendarZones : public LibicalCalendarStoreTest,
                             public ::testing::WithParamInterface<ZoneRow> {};

// A zone changing its offset more often than any real place's is not used: its times are read
// in the system's zone of that name, or as local time (Berlin's here), and the file says so once.
TEST_P(LibicalCalendarZones, aZoneChangingFasterThanAnyRealPlacesIsNotUsed) {
  const testenv::FailureLines failures;
  const ZoneRow& row = GetParam();
  const fs::path file = folder_ / "a.ics";
  write(file, calendar(row.zone + vevent("z", "Zoned", std::string("DTSTART;TZID=") + row.tzid +
                                                          ":20260402T100000\r\n")));
  EXPECT_EQ(listing(store_.events(tenWeeks_, 5000, {folder_})), std::vector<std::string>{row.expected});
  const auto lines = linesNaming(failures, file);
  if (row.used) {
    EXPECT_TRUE(lines.empty()) << lines[0];
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "calendar: in the calendar file " + file.string() +
                  ", 1 time zone is not used: it changes its offset more often than any real "
                  "place's zone (a rule repeating more often than yearly, or more than 10,000 "
                  "changes); times given in a zone not used are read in the system's zone of the "
                  "same name, or else as local time");
  }
}

// A zone of two parts, each changing the offset as `rule` says from `start`.
std::string zone(const std::string& tzid, const std::string& start, const std::string& standardRule,
                 const std::string& daylightRule, const std::string& more = "") {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:" + start +
         "\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nRRULE:" + standardRule + "\r\n" + more +
         "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:" + start +
         "\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nRRULE:" + daylightRule +
         "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

std::string everyDayOfTheMonth() {
  std::string days = "1";
  for (int day = 2; day <= 31; ++day) days += "," + std::to_string(day);
  return days;
}

const std::string kNovember = "FREQ=YEARLY;BYDAY=1SU;BYMONTH=11";
const std::string kMarch = "FREQ=YEARLY;BYDAY=2SU;BYMONTH=3";

INSTANTIATE_TEST_SUITE_P(
    Rows, LibicalCalendarZones,
    ::testing::Values(
        // As Outlook writes New York's zone: yearly rules from 1601.
        ZoneRow{"yearlyRulesFrom1601AreUsed", zone("Eastern Standard Time", "16010101T020000", kNovember, kMarch),
                "Eastern Standard Time", "Zoned 2026-04-02T14:00Z/2026-04-02T14:00Z", true},
        // As the zone data lists a place's history: rules that ended, dates of their own.
        ZoneRow{"endedRulesAndListedDatesAreUsed",
                zone("Odd/Listed", "19670430T020000", kNovember + ";UNTIL=20061029T060000Z",
                     "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=4;UNTIL=19730429T070000Z",
                     "RDATE:19740106T020000\r\nRDATE:19750223T020000\r\n") +
                    zone("Odd/Now", "20070311T020000", kNovember, kMarch),
                "Odd/Now", "Zoned 2026-04-02T14:00Z/2026-04-02T14:00Z", true},
        ZoneRow{"everyMinuteIsReadAsLocalTime",
                zone("Odd/Minutely", "20260301T000000", "FREQ=MINUTELY", kMarch), "Odd/Minutely",
                "Zoned 2026-04-02T08:00Z/2026-04-02T08:00Z", false},
        ZoneRow{"everyMinuteNamedAfterAPlaceIsReadInIt",
                zone("America/Chicago", "20260301T000000", "FREQ=MINUTELY", kMarch), "America/Chicago",
                "Zoned 2026-04-02T15:00Z/2026-04-02T15:00Z", false},
        ZoneRow{"dailyIsNotUsed", zone("Odd/Daily", "20260301T000000", kNovember, "FREQ=DAILY"),
                "Odd/Daily", "Zoned 2026-04-02T08:00Z/2026-04-02T08:00Z", false},
        ZoneRow{"yearlyOnEveryDayIsNotUsed",
                zone("Odd/Days", "20000101T000000",
                     "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=" + everyDayOfTheMonth(),
                     kMarch),
                "Odd/Days", "Zoned 2026-04-02T08:00Z/2026-04-02T08:00Z", false},
        ZoneRow{"moreListedDatesThanAnyPlaceIsNotUsed",
                zone("Odd/Dates", "20000101T000000", kNovember, kMarch,
                     repeated("RDATE:20000102T000000\r\n", ICalendarTimeZones::kMaxChanges)),
                "Odd/Dates", "Zoned 2026-04-02T08:00Z/2026-04-02T08:00Z", false}),
    rowName);

// A zone as Outlook writes New York's, with rules from 1601: libical lists about 1,300 changes
// for it, 14 µs each. A file of a thousand such zones took 12 s to read; its zones are used
// while they stay within the file's bound, and the events given in the others read as local
// time.
TEST_F(LibicalCalendarStoreTest, aFileOfMoreZonesThanItsBoundUsesTheFirstAndSaysSoOnce) {
  const testenv::FailureLines failures;
  constexpr int kZones = 200;
  std::string zones;
  std::string events;
  for (int n = 0; n < kZones; ++n) {
    const std::string tzid = "Zone " + std::to_string(n);
    zones += zone(tzid, "16010101T020000", kNovember, kMarch);
    events += vevent("z" + std::to_string(n), tzid, "DTSTART;TZID=" + tzid + ":20260402T100000\r\n");
  }
  const fs::path file = folder_ / "a.ics";
  write(file, calendar(zones + events));
  const std::uint64_t stepsBefore = ICalendarTimeZones::stepsTaken();
  const auto read = listing(store_.events(tenWeeks_, 5000, {folder_}));
  ASSERT_EQ(read.size(), static_cast<std::size_t>(kZones));
  EXPECT_EQ(read.front(), "Zone 0 2026-04-02T14:00Z/2026-04-02T14:00Z");
  EXPECT_EQ(read.back(), "Zone 199 2026-04-02T08:00Z/2026-04-02T08:00Z");
  const auto used = std::count_if(read.begin(), read.end(), [](const std::string& line) {
    return line.ends_with("14:00Z/2026-04-02T14:00Z");
  });
  EXPECT_GT(used, 50);
  EXPECT_LT(used, 100);
  // A yearly rule is judged by its first years' changes: a few steps each.
  EXPECT_LE(ICalendarTimeZones::stepsTaken() - stepsBefore, 2u * 10 * kZones);
  const auto lines = linesNaming(failures, file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "calendar: in the calendar file " + file.string() + ", " +
                          std::to_string(kZones - used) +
                          " time zones are not used: with the file's other zones they would hold "
                          "more than 100,000 lines or 16 MB, or list more than 100,000 changes; "
                          "times given in a zone not used are read in the system's zone of the "
                          "same name, or else as local time");
}

// One-event files joined into one repeat their calendar's zones; two million empty calendars
// took 530 MB. Calendars of the same name and zones share one component.
TEST_F(LibicalCalendarStoreTest, calendarsJoinedIntoOneFileShareTheirZones) {
  constexpr int kCalendars = 5000;
  std::string text;
  for (int n = 0; n < kCalendars; ++n) {
    char start[32];
    std::snprintf(start, sizeof start, "202604%02dT%02d0000", 1 + n % 28, n % 24);
    text += calendar(zone("America/New_York", "20070311T020000", kNovember, kMarch) +
                     vevent("j" + std::to_string(n), "Joined", std::string("DTSTART;TZID=America/New_York:") + start + "\r\n"));
  }
  write(folder_ / "joined.ics", text);
  const auto file = ICalendarFile::read(folder_ / "joined.ics");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->calendarComponents(), 1u);
  std::vector<CalendarEvent> events;
  file->appendOccurrences(tenWeeks_, 5000, "Joined", events);
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kCalendars));
  EXPECT_EQ(listing({events[0]}), std::vector<std::string>{"Joined 2026-04-01T04:00Z/2026-04-01T04:00Z"});
}

// Holds the store's reader before it reads a chosen file, until let go.
class HeldRead {
 public:
  explicit HeldRead(fs::path file) : file_(std::move(file)) {}

  LibicalCalendarStore::Hooks hooks() {
    return {.beforeRead = [this](const fs::path& path) {
      std::unique_lock lock(mutex_);
      if (path != file_) return;
      ++reads_;
      if (!holding_) return;
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holding_; });
    }};
  }
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Whether the reader came to the file within 30 s and is held there.
  bool reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [this] { return held_ > 0; });
  }
  // How many times the reader came to read the file.
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  void letGo() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Lets the reader go before the store that waits for it ends, whatever the test asserted.
  struct LetGo {
    HeldRead& held;
    ~LetGo() { held.letGo(); }
  };

 private:
  const fs::path file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;  // guarded by mutex_
  int held_ = 0;          // guarded by mutex_
  int reads_ = 0;         // guarded by mutex_
};

// Evolution writes a changed calendar anew and renames it over the old one. Until the new file
// is read, searches answer from the earlier read, then from the new one.
TEST_F(LibicalCalendarStoreTest, aCalendarRenamedOverByAChangedCopyAnswersFromItsEarlierReadUntilTheNewIsReady) {
  const fs::path file = folder_ / "calendar.ics";
  HeldRead held(file);
  LibicalCalendarStore store(held.hooks());
  const HeldRead::LetGo letGo{held};
  const std::string dentist = vevent("d", "Dentist", "DTSTART:20260320T130000Z\r\n");
  write(file, calendar(dentist));
  ASSERT_EQ(titles(store.events(tenWeeks_, 10, {folder_})), std::vector<std::string>{"Dentist"});
  held.hold();
  write(folder_ / "calendar.ics.new",
        calendar(dentist + vevent("l", "Lunch", "DTSTART:20260321T120000Z\r\n")));
  fs::last_write_time(folder_ / "calendar.ics.new", fs::last_write_time(file) + 2s);
  fs::rename(folder_ / "calendar.ics.new", file);
  const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
  EXPECT_EQ(titles(store.events(tenWeeks_, 10, {folder_}, search)),
            std::vector<std::string>{"Dentist"});
  ASSERT_TRUE(held.reached());
  EXPECT_EQ(titles(store.events(tenWeeks_, 10, {folder_}, search)),
            std::vector<std::string>{"Dentist"});
  EXPECT_FALSE(store.stillReading({folder_})) << "a changed calendar is not one never read";
  held.letGo();
  ASSERT_TRUE(store.waitUntilRead({folder_}, std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(titles(store.events(tenWeeks_, 10, {folder_}, search)),
            (std::vector<std::string>{"Dentist", "Lunch"}));
}

// Events on each day of 2026 after the first, `perDay` a day: "Walrus dentist big".
std::string walrusDays(int perDay) {
  std::string events;
  for (int day = 1; day < 365; ++day) {
    const Date start = at(2026, 1, 1) + day * 24h;
    for (int n = 0; n < perDay; ++n) {
      const std::string stamp = utc(start + n * 1min);  // "2026-03-16T09:00Z"
      const std::string ical = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + "T" +
                               stamp.substr(11, 2) + stamp.substr(14, 2) + "00Z";
      events += vevent("w" + std::to_string(day) + "-" + std::to_string(n), "Walrus dentist big",
                       "DTSTART:" + ical + "\r\nDURATION:PT1M\r\n");
    }
  }
  return events;
}

// A large calendar, whose name comes first, beside a small one: while the large one is read
// and once it is, each request finds the small one's dentist, even when going through the
// large one's events takes a search all its time.
TEST_F(LibicalCalendarStoreTest, aLargeCalendarBesideASmallOneLetsTheSmallOnesEventsAnswerEveryRequest) {
  const fs::path large = folder_ / "a-large.ics";
  HeldRead held(large);
  held.hold();
  std::optional<LibicalCalendarStore> store(std::in_place, held.hooks());
  const HeldRead::LetGo letGo{held};
  write(large, calendar(walrusDays(4)));
  write(folder_ / "b-small.ics",
        calendar(vevent("s", "Dentist appointment", "DTSTART:20260407T120000Z\r\n")));
  const auto dentists = [](const std::vector<CalendarEvent>& events) {
    return std::count_if(events.begin(), events.end(), [](const CalendarEvent& event) {
      return event.title == "Dentist appointment";
    });
  };
  const DateInterval askedWithoutADate{tenWeeks_.start - 365 * 24h, tenWeeks_.start + 400 * 24h};
  store->readAhead({folder_});
  ASSERT_TRUE(held.reached()) << "the small calendar is read first";
  for (int request = 0; request < 3; ++request) {
    const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
    EXPECT_EQ(dentists(store->events(askedWithoutADate, 5000, {folder_}, search)), 1);
  }
  EXPECT_TRUE(store->stillReading({folder_}));
  held.letGo();
  ASSERT_TRUE(store->waitUntilRead({folder_}, std::chrono::steady_clock::now() + 60s));
  EXPECT_FALSE(store->stillReading({folder_}));
  for (int request = 0; request < 3; ++request) {
    // Each of the large calendar's events takes the search's time: only the first is reached.
    const auto deadline = std::chrono::steady_clock::now() + 50ms;
    const CalendarStore::Reading slow{.keeps =
                                          [deadline](const CalendarEvent& event) {
                                            if (event.title.starts_with("Walrus")) {
                                              while (std::chrono::steady_clock::now() < deadline) {
                                                std::this_thread::yield();
                                              }
                                            }
                                            return true;
                                          },
                                      .deadline = deadline};
    EXPECT_EQ(dentists(store->events(askedWithoutADate, 5000, {folder_}, slow)), 1);
  }
  // The searches made while the large calendar was read did not have it read again: the
  // reader, which would take such a read up as its first ended, ends with the store.
  store.reset();
  EXPECT_EQ(held.reads(), 1);
}

// As a sync tool keeps a calendar: a folder of one-event files, each with the zone of its
// event. The zone is made once, and its changes listed as far as the events reach.
TEST_F(LibicalCalendarStoreTest, aFolderOfOneEventFilesSharingAZoneMakesTheZoneOnce) {
  constexpr int kFiles = 600;
  const std::string berlin =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
      "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
      "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
      "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n";
  for (int n = 0; n < kFiles; ++n) {
    char start[32];
    std::snprintf(start, sizeof start, "202604%02dT%02d0000", 1 + n % 28, 8 + n % 10);
    write(folder_ / "vdir" / ("event-" + std::to_string(n) + ".ics"),
          calendar(berlin + vevent("v" + std::to_string(n), "Synced " + std::to_string(n),
                                   std::string("DTSTART;TZID=Europe/Berlin:") + start + "\r\n")));
  }
  const std::uint64_t madeBefore = ICalendarOutlines::componentsMade();
  const std::uint64_t stepsBefore = ICalendarTimeZones::stepsTaken();
  const auto events = store_.events(tenWeeks_, 5000, {folder_});
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(listing({events.front()}),
            std::vector<std::string>{"Synced 0 2026-04-01T06:00Z/2026-04-01T06:00Z"});
  EXPECT_EQ(ICalendarOutlines::componentsMade() - madeBefore, 1u);
  // Each rule of the zone is judged by its first eight years.
  EXPECT_LE(ICalendarTimeZones::stepsTaken() - stepsBefore, 2u * 10);
}

// The last access to a folder: listing it sets it, where the mount keeps access times.
std::filesystem::file_time_type lastAccess(const fs::path& folder) {
  struct stat status{};
  if (::stat(folder.c_str(), &status) != 0) return {};
  return std::chrono::file_clock::from_sys(std::chrono::sys_seconds{} +
                                           std::chrono::seconds(status.st_atim.tv_sec) +
                                           std::chrono::nanoseconds(status.st_atim.tv_nsec));
}

// Sets a folder's last access to the year 2000, which a listing then moves on.
void accessLongAgo(const fs::path& folder) {
  const timespec times[2] = {{.tv_sec = 946'684'800, .tv_nsec = 0}, {.tv_nsec = UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// As a sync tool keeps a calendar: a folder of one-event files. Once it is read, searches
// answer from what is kept and never list the folder again, however many files it holds.
TEST_F(LibicalCalendarStoreTest, searchesOverAFolderOfOneEventFilesNeverListItsFiles) {
  const fs::path probe = folder_ / "probe";
  fs::create_directories(probe);
  accessLongAgo(probe);
  const auto longAgo = lastAccess(probe);
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(probe)) {
  }
  if (lastAccess(probe) == longAgo) GTEST_SKIP() << "this mount keeps no access times";

  constexpr int kFiles = 300;
  const fs::path vdir = folder_ / "synced";
  for (int n = 0; n < kFiles; ++n) {
    write(vdir / ("event-" + std::to_string(n) + ".ics"),
          calendar(vevent("s" + std::to_string(n), "Synced " + std::to_string(n),
                          "DTSTART:202604" + std::string(n % 28 < 9 ? "0" : "") +
                              std::to_string(1 + n % 28) + "T090000Z\r\n")));
  }
  ASSERT_EQ(store_.events(tenWeeks_, 5000, {vdir}).size(), static_cast<std::size_t>(kFiles));
  accessLongAgo(vdir);
  const auto listedLast = lastAccess(vdir);
  for (int request = 0; request < 5; ++request) {
    const CalendarStore::Reading plainWord{
        .keeps = [](const CalendarEvent& event) { return event.title == "Budget review"; },
        .deadline = std::chrono::steady_clock::now() + 10s};
    EXPECT_TRUE(store_.hasReadableCalendar({vdir}));
    EXPECT_FALSE(store_.stillReading({vdir}));
    EXPECT_TRUE(store_.events(tenWeeks_, 5000, {vdir}, plainWord).empty());
  }
  EXPECT_EQ(lastAccess(vdir), listedLast) << "a search listed the calendar folder";
}

// Counts the calls of a store's listener, and lets a test wait for the next one.
class Heard {
 public:
  std::function<void()> listener() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      changed_.notify_all();
    };
  }
  // Whether a call came within `bound` after the `seen`th.
  bool cameAfter(int seen, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return calls_ > seen; });
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

// A calendar program saves an edit while no search runs: the store reads it of its own accord,
// says so, and the next search, bound in time, answers from the new read.
TEST_F(LibicalCalendarStoreTest, anEditIsReadWithoutASearchAskingAndTheNextSearchFindsIt) {
  const fs::path file = folder_ / "personal" / "calendar.ics";
  write(file, calendar(vevent("d", "Dentist", "DTSTART:20260320T130000Z\r\n")));
  ASSERT_EQ(titles(store_.events(tenWeeks_, 10, {folder_})), std::vector<std::string>{"Dentist"});
  Heard heard;
  const auto listening = store_.listen(heard.listener());
  const fs::path copy = folder_ / "personal" / ".calendar.ics.new";
  write(copy, calendar(vevent("d", "Dentist (moved)", "DTSTART:20260321T130000Z\r\n")));
  fs::rename(copy, file);
  ASSERT_TRUE(heard.cameAfter(0, 10s)) << "the edit was not read";
  const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
  EXPECT_EQ(titles(store_.events(tenWeeks_, 10, {folder_}, search)),
            std::vector<std::string>{"Dentist (moved)"});
  // A file removed loses its events at once, without a search asking either.
  const int before = heard.calls();
  fs::remove(file);
  ASSERT_TRUE(heard.cameAfter(before, 10s)) << "the removal was not seen";
  EXPECT_TRUE(store_.events(tenWeeks_, 10, {folder_}, search).empty());
}

// A program that writes its calendar in place: cut to nothing, then written back in pieces,
// each written and closed. Throughout, searches answer from the earlier read; once it is whole
// and left alone, from the new one. A calendar emptied on purpose loses its events at once.
TEST_F(LibicalCalendarStoreTest, aCalendarWrittenInPlaceInPiecesAnswersFromItsEarlierReadThroughout) {
  const fs::path file = folder_ / "personal.ics";
  std::string events;
  for (int n = 0; n < 6; ++n) {
    events += vevent("e" + std::to_string(n), "Errand " + std::to_string(n),
                     "DTSTART:2026032" + std::to_string(n) + "T090000Z\r\n");
  }
  const std::string before =
      calendar(vevent("d", "Dentist", "DTSTART:20260320T130000Z\r\n") + events);
  write(file, before);
  const std::vector<std::string> earlier = titles(store_.events(tenWeeks_, 100, {folder_}));
  ASSERT_EQ(earlier.size(), 7u);
  const std::string after =
      calendar(vevent("d", "Dentist at nine", "DTSTART:20260320T090000Z\r\n") + events);
  constexpr std::size_t kPieces = 12;
  const std::size_t pieceBytes = after.size() / kPieces + 1;
  { std::ofstream(file, std::ios::binary | std::ios::trunc); }
  for (std::size_t offset = 0; offset < after.size(); offset += pieceBytes) {
    // A search between two pieces, as one the user makes while the program writes.
    const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
    EXPECT_EQ(titles(store_.events(tenWeeks_, 100, {folder_}, search)), earlier)
        << "after " << offset << " bytes";
    std::ofstream(file, std::ios::binary | std::ios::app) << after.substr(offset, pieceBytes);
    std::this_thread::sleep_for(20ms);  // the pace of a program writing, not a wait for a state
  }
  ASSERT_TRUE(store_.waitUntilRead({folder_}, std::chrono::steady_clock::now() + 30s));
  std::vector<std::string> written = earlier;
  written.front() = "Dentist at nine";
  EXPECT_EQ(titles(store_.events(tenWeeks_, 100, {folder_})), written);

  write(file, calendar(""));
  ASSERT_TRUE(store_.waitUntilRead({folder_}, std::chrono::steady_clock::now() + 30s));
  EXPECT_TRUE(store_.events(tenWeeks_, 100, {folder_}).empty()) << "emptied on purpose";
}

// A request names the words its events need: the events without them are not asked about,
// whatever their number, and those with them are, through their own texts, their calendar's
// title, or the name an event without a title is given.
TEST_F(LibicalCalendarStoreTest, eventsWithoutTheWordsARequestNeedsAreNotAskedAbout) {
  for (int n = 0; n < 40; ++n) {
    write(folder_ / "synced" / ("event-" + std::to_string(n) + ".ics"),
          calendar(vevent("s" + std::to_string(n), "Synced " + std::to_string(n),
                          "DTSTART:20260401T090000Z\r\n")));
  }
  write(folder_ / "team.ics",
        calendar(vevent("r", "Budget review", "DTSTART:20260402T090000Z\r\n") +
                 vevent("l", "Lunch", "DTSTART:20260402T120000Z\r\n") +
                 "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20260403T090000Z\r\nEND:VEVENT\r\n"));
  write(folder_ / "money.ics",
        calendar(vevent("t", "Taxes", "DTSTART:20260404T090000Z\r\n"), "X-WR-CALNAME:Budgets\r\n"));
  ASSERT_EQ(store_.events(tenWeeks_, 5000, {folder_}).size(), 44u);
  const auto askedAbout = [&](const std::string& word) {
    std::vector<std::string> asked;
    CalendarStore::Reading reading{
        .keeps = [&asked](const CalendarEvent& event) {
          asked.push_back(event.title);
          return true;
        },
        .deadline = std::chrono::steady_clock::now() + 10s};
    reading.needs.push_back({.prefix = word.substr(0, 1),
                             .passes = [word](std::string_view w) { return w.starts_with(word); }});
    const auto found = titles(store_.events(tenWeeks_, 5000, {folder_}, reading));
    EXPECT_EQ(found, asked) << word;
    return asked;
  };
  EXPECT_EQ(askedAbout("budget"), (std::vector<std::string>{"Taxes", "Budget review"}));
  EXPECT_EQ(askedAbout("untitled"), (std::vector<std::string>{"Untitled event"}));
  EXPECT_TRUE(askedAbout("walrus").empty());
}

// The system's file watches ran out (a limit the test sets): the calendar folders left without
// a watch are listed every few seconds, so an event added to any of them is found within
// seconds all the same, and the running out is told once.
TEST_F(LibicalCalendarStoreTest, calendarFoldersPastTheWatchLimitStillSeeNewEventsWithinSeconds) {
  const testenv::FailureLines failures;
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_ / "data").c_str());
  constexpr int kFolders = 6;
  for (int n = 0; n < kFolders; ++n) {
    write(folder_ / "synced" / ("list-" + std::to_string(n)) / "first.ics",
          calendar(vevent("f" + std::to_string(n), "First " + std::to_string(n),
                          "DTSTART:20260401T090000Z\r\n")));
  }
  const auto watches = std::make_shared<WatchBudget>(2);
  LibicalCalendarStore store({.watches = watches, .lookEvery = 1s});
  const fs::path synced = folder_ / "synced";
  ASSERT_EQ(store.events(tenWeeks_, 100, {synced}).size(), static_cast<std::size_t>(kFolders));
  for (int n = 0; n < kFolders; ++n) {
    write(synced / ("list-" + std::to_string(n)) / "added.ics",
          calendar(vevent("a" + std::to_string(n), "Added " + std::to_string(n),
                          "DTSTART:20260402T090000Z\r\n")));
  }
  const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
  EXPECT_TRUE(platformtest::eventually([&] {
    return store.events(tenWeeks_, 100, {synced}, search).size() == 2 * kFolders;
  })) << "an event added to a folder without a watch was not found";
  const auto lines = failures.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
              return line.starts_with("file watches: ") &&
                     line.find("the calendar folders") != std::string::npos &&
                     line.find("fs.inotify.max_user_watches") != std::string::npos;
            }),
            1);
}

// A calendar folder on a share that answers each look, listing, opening and read slowly:
// it is read on its own, so the local calendar's events are all found as soon as they are
// read, and no request waits on the share (whether calendars can be read is answered from
// what the reads found, never by opening a file).
TEST_F(LibicalCalendarStoreTest, aCalendarFolderOnASlowShareHoldsBackOnlyItsOwnEvents) {
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_ / "data").c_str());
  // Slow enough that a request waiting on one answer of the share cannot pass for one that
  // did not, however busy the machine.
  constexpr auto kShareAnswersIn = 2000ms;
  std::string whyNot;
  const auto share = platformtest::HungStorage::mountProgram(
      MIVORA_SLOW_STORAGE_PATH, folder_ / "a-share",
      {std::to_string(kShareAnswersIn.count()), "40", "20260401T080000Z"}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  // The local files are larger than the share's, and the share's folder is named first: read
  // smallest first over all folders, or asked about in order, the share would come first.
  constexpr int kLocal = 30;
  const fs::path local = folder_ / "local";
  for (int n = 0; n < kLocal; ++n) {
    write(local / ("event-" + std::to_string(n) + ".ics"),
          calendar(vevent("l" + std::to_string(n), "Local " + std::to_string(n),
                          "DTSTART:20260401T090000Z\r\nDESCRIPTION:" + std::string(400, 'n') +
                              "\r\n")));
  }
  const std::vector<fs::path> folders{local, folder_ / "a-share"};
  const auto localEvents = [&] {
    const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 1s};
    const auto found = titles(store_.events(tenWeeks_, 5000, folders, search));
    return std::ranges::count_if(found, [](const std::string& t) { return t.starts_with("Local"); });
  };
  ASSERT_TRUE(platformtest::eventually([&] { return localEvents() == kLocal; }))
      << "the local calendar's events waited on the share";
  EXPECT_TRUE(store_.stillReading(folders));
  for (int request = 0; request < 5; ++request) {
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(store_.hasReadableCalendar(folders));
    EXPECT_EQ(localEvents(), kLocal);
    // Far less than one answer of the share: the request did not wait on it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, kShareAnswersIn * 3 / 4);
  }
}

// A calendar file this user may not open (a share that refuses it, as mode 000 does for
// another user) is named once in the failure log, however often the folder is read, and alone
// it gives no access to calendars.
TEST_F(LibicalCalendarStoreTest, aCalendarFileThatCannotBeOpenedIsNamedOnceInTheFailureLog) {
  const testenv::FailureLines failures;
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_ / "data").c_str());
  std::string whyNot;
  const auto share = platformtest::HungStorage::mountProgram(
      MIVORA_SLOW_STORAGE_PATH, folder_ / "share", {"0", "0", "20260401T080000Z"}, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const std::vector<fs::path> folders{folder_ / "share"};
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(store_.waitUntilRead(folders, std::chrono::steady_clock::now() + 30s));
  }
  EXPECT_FALSE(store_.hasReadableCalendar(folders));
  const std::string locked = (folder_ / "share" / "locked.ics").string();
  const auto lines = failures.lines();
  EXPECT_EQ(std::ranges::count_if(lines,
                                  [&](const std::string& line) {
                                    return line.starts_with("calendar: ") &&
                                           line.find(locked + " cannot be read") !=
                                               std::string::npos;
                                  }),
            1)
      << testing::PrintToString(lines);
}

// The calendar folders are changed while one is on storage that stopped answering, its reader
// held in a read there: the change waits for no read, and the other calendars answer.
TEST_F(LibicalCalendarStoreTest, changingTheFoldersWaitsForNoReadOnStorageThatStoppedAnswering) {
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_ / "data").c_str());
  const fs::path gone = folder_ / "gone";
  const auto reachedPromise = std::make_shared<std::promise<void>>();
  auto reached = reachedPromise->get_future();
  // Made before the storage, so that it ends after it: the held read fails once the storage
  // ends, and the store's end waits for no read.
  const auto store = std::make_shared<LibicalCalendarStore>(LibicalCalendarStore::Hooks{
      .beforeRead = [gone, reachedPromise, once = std::make_shared<std::once_flag>()](
                        const fs::path& path) {
        if (path.parent_path() == gone) std::call_once(*once, [&] { reachedPromise->set_value(); });
      }});
  std::string whyNot;
  const auto hung = platformtest::HungStorage::mount(gone, {"a.ics"}, whyNot);
  if (!hung) GTEST_SKIP() << whyNot;
  write(folder_ / "local" / "l.ics", calendar(vevent("l", "Local", "DTSTART:20260401T090000Z\r\n")));
  store->readAhead({gone});
  ASSERT_EQ(reached.wait_for(30s), std::future_status::ready) << "the read on the storage began";
  const auto answered = std::make_shared<std::promise<std::vector<std::string>>>();
  auto answer = answered->get_future();
  std::thread([store, answered, local = folder_ / "local", range = tenWeeks_] {
    const CalendarStore::Reading search{.deadline = std::chrono::steady_clock::now() + 10s};
    if (!store->waitUntilRead({local}, std::chrono::steady_clock::now() + 10s)) return;
    answered->set_value(titles(store->events(range, 10, {local}, search)));
  }).detach();
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready)
      << "changing the folders waited for the read on the storage that stopped answering";
  EXPECT_EQ(answer.get(), std::vector<std::string>{"Local"});
}

// A calendar file on storage that stopped answering is read where the wait can be left: the
// storage is judged waiting, and the store ends without waiting for it to answer.
TEST_F(LibicalCalendarStoreTest, aStoreReadingAFileOnStorageThatStoppedAnsweringEndsWithoutIt) {
  platformtest::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder_ / "data").c_str());
  const fs::path gone = folder_ / "gone";
  std::string whyNot;
  const auto hung = platformtest::HungStorage::mount(gone, {"a.ics"}, whyNot);
  if (!hung) GTEST_SKIP() << whyNot;
  const auto judge = std::make_shared<StorageJudge>(StorageJudge::Options{.patience = 300ms});
  UserStorage::setShared(std::make_shared<JudgedUserStorage>(judge));
  struct Restored {
    ~Restored() { UserStorage::setShared(nullptr); }
  } restored;
  auto store = std::make_shared<LibicalCalendarStore>();
  store->readAhead({gone});
  ASSERT_TRUE(platformtest::eventually([&] { return judge->waits((gone / "a.ics").string()); }))
      << "the read of the calendar file was never left";
  const auto endedPromise = std::make_shared<std::promise<void>>();
  auto ended = endedPromise->get_future();
  std::thread([store = std::move(store), endedPromise]() mutable {
    store.reset();
    endedPromise->set_value();
  }).detach();
  EXPECT_EQ(ended.wait_for(30s), std::future_status::ready)
      << "the store's end waited on the storage that stopped answering";
}

// How far an occurrence lies from an instant, in seconds: 0 while under way at it.
long long secondsAway(const CalendarEvent& event, Date instant) {
  const auto away = event.start > instant ? event.start - instant
                    : event.end < instant ? instant - event.end
                                          : Date::duration::zero();
  return std::chrono::duration_cast<std::chrono::seconds>(away).count();
}

// A folder of one-event files, smallest first, beside a calendar of a daily meeting, a larger
// file: a reading nearest to an instant keeps the nearest occurrences of all, nearest first,
// and what it leaves out lies no nearer than anything it keeps.
TEST_F(LibicalCalendarStoreTest, aReadingNearestToAnInstantKeepsTheNearestOccurrencesOfAllFiles) {
  for (int n = 0; n < 400; ++n) {
    // One a day from 1 January 2026, each at one of six hours.
    const Date start = at(2026, 1, 1) + 24h * n + 1h * (6 + n % 6);
    std::string stamp = utc(start);  // "2026-03-16T09:00Z"
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    write(folder_ / "sync" / (std::to_string(n) + ".ics"),
          calendar(vevent("s" + std::to_string(n), "Synced " + std::to_string(n),
                          "DTSTART:" + stamp.substr(0, 13) + "00Z\r\nDURATION:PT30M\r\n")));
  }
  write(folder_ / "personal.ics",
        calendar(vevent("standup", "Team standup",
                        "DTSTART:20250101T093000Z\r\nDURATION:PT15M\r\nRRULE:FREQ=DAILY\r\n"
                        "DESCRIPTION:" + std::string(2000, 'n') + "\r\n")));
  const Date now = at(2026, 4, 1) + 10h;
  const DateInterval aroundNow{now - 365 * 24h, now + 400 * 24h};
  const auto all = store_.events(aroundNow, 100'000, {folder_});
  ASSERT_GT(all.size(), 1000u) << "400 files and a meeting every day of the 765";

  const auto kept = store_.events(aroundNow, 100, {folder_}, {.nearestTo = now});

  ASSERT_EQ(kept.size(), 100u);
  for (std::size_t n = 1; n < kept.size(); ++n) {
    EXPECT_LE(secondsAway(kept[n - 1], now), secondsAway(kept[n], now)) << "nearest first";
  }
  const long long farthestKept = secondsAway(kept.back(), now);
  EXPECT_EQ(std::ranges::count_if(all, [&](const CalendarEvent& event) {
              return secondsAway(event, now) < farthestKept;
            }),
            std::ranges::count_if(kept, [&](const CalendarEvent& event) {
              return secondsAway(event, now) < farthestKept;
            }))
      << "an occurrence nearer than one kept was left out";
  EXPECT_EQ(listing({kept.begin(), kept.begin() + 3}),
            (std::vector<std::string>{"Team standup 2026-04-01T09:30Z/2026-04-01T09:45Z",
                                      "Synced 90 2026-04-01T06:00Z/2026-04-01T06:30Z",
                                      "Synced 91 2026-04-02T07:00Z/2026-04-02T07:30Z"}));
}

// An event every hour for years: its occurrences in the range outnumber the room, and those
// kept are the ones around the instant, not the first of the range.
TEST_F(LibicalCalendarStoreTest, aFileBusierThanTheRoomGivesTheOccurrencesAroundTheInstant) {
  write(folder_ / "hourly.ics",
        calendar(vevent("h", "Hourly check", "DTSTART:20240101T000000Z\r\nRRULE:FREQ=HOURLY\r\n")));
  const Date now = at(2026, 4, 1) + 10h + 20min;
  const DateInterval aroundNow{now - 365 * 24h, now + 400 * 24h};

  const auto kept = store_.events(aroundNow, 5000, {folder_}, {.nearestTo = now});

  ASSERT_GT(kept.size(), 4900u);
  ASSERT_LE(kept.size(), 5000u);
  EXPECT_EQ(listing({kept.begin(), kept.begin() + 2}),
            (std::vector<std::string>{"Hourly check 2026-04-01T10:00Z/2026-04-01T10:00Z",
                                      "Hourly check 2026-04-01T11:00Z/2026-04-01T11:00Z"}));
  for (const auto& event : kept) EXPECT_LE(secondsAway(event, now), 2600 * 3600) << utc(event.start);
}

// The added folders as a user writes them by hand: "~/" is the home folder; a relative path
// names no certain folder, is not read (not even below the working folder) and is named once in
// the failure log however often the calendars are asked about.
TEST_F(LibicalCalendarStoreTest, foldersFromTheHomeAreReadAndRelativeOnesNamedOnce) {
  const testenv::FailureLines failures;
  platformtest::ScopedEnvironment home("HOME", folder_.c_str());
  write(folder_ / "cal/team/a.ics", calendar(vevent("t", "Team offsite", "DTSTART:20260401T090000Z\r\n")));
  write(folder_ / "cal/relative/b.ics", calendar(vevent("r", "Relative", "DTSTART:20260401T100000Z\r\n")));
  const fs::path working = fs::current_path();
  fs::current_path(folder_);
  const std::vector<fs::path> written{"~/cal/team", "cal/relative"};
  std::vector<std::string> found;
  for (int search = 0; search < 3; ++search) found = titles(store_.events(tenWeeks_, 10, written));
  fs::current_path(working);

  EXPECT_EQ(found, std::vector<std::string>{"Team offsite"});
  const auto lines = failures.lines();
  EXPECT_EQ(std::ranges::count_if(lines,
                                  [](const std::string& line) {
                                    return line.starts_with("calendar: ") &&
                                           line.find("\"cal/relative\"") != std::string::npos;
                                  }),
            1)
      << testing::PrintToString(lines);
}

// One real folder is read once, whatever names lead to it: a folder and a link to it, a link
// to a folder below another listed one, a path through "..".
TEST_F(LibicalCalendarStoreTest, aFolderReachedByOtherNamesIsReadOnce) {
  write(folder_ / "cal/shared/a.ics", calendar(vevent("a", "Shared review", "DTSTART:20260401T090000Z\r\n")));
  write(folder_ / "cal/shared/team/b.ics", calendar(vevent("b", "Team lunch", "DTSTART:20260402T120000Z\r\n")));
  fs::create_directory_symlink(folder_ / "cal/shared", folder_ / "shared-link");
  fs::create_directory_symlink(folder_ / "cal/shared/team", folder_ / "team-link");
  const struct {
    const char* name;
    std::vector<fs::path> folders;
  } cases[] = {
      {"a folder and a link to it", {folder_ / "cal/shared", folder_ / "shared-link"}},
      {"a link to a folder below another", {folder_ / "cal/shared", folder_ / "team-link"}},
      {"two links and the folder", {folder_ / "team-link", folder_ / "shared-link", folder_ / "cal/shared"}},
      {"a path through ..", {folder_ / "cal/shared", folder_ / "cal/shared/team/.."}},
  };
  for (const auto& c : cases) {
    LibicalCalendarStore store;
    auto found = titles(store.events(tenWeeks_, 5000, c.folders));
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"Shared review", "Team lunch"})) << c.name;
  }
}

// Calendar files read on many threads at once by a process that has not asked libical for a
// zone yet, as a start reads its calendar folders: each thread reads both events, one in a
// zone libical knows and one in a zone nobody knows. The threads are let go together, each
// spinning on a core of its own, so that their first zones are asked for at the same moment.
TEST(ICalendarFileDeathTest, filesReadAtOnceByAFreshProcessEachReadTheirEvents) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string text = calendar(
      vevent("oslo", "Harbour meeting", "DTSTART;TZID=Europe/Oslo:20260401T090000\r\n") +
      vevent("nowhere", "Call from nowhere", "DTSTART;TZID=Nowhere/Atall:20260401T110000\r\n"));
  const DateInterval day{at(2026, 4, 1) - 24h, at(2026, 4, 2) + 24h};
  const int readers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 4u, 16u));
  // A fresh process crashed in about one start of 30 before the table was filled first.
  for (int start = 1; start <= 20; ++start) {
    EXPECT_EXIT(
        {
          std::atomic<int> ready = 0;
          std::atomic<bool> go = false;
          std::atomic<int> readWhole = 0;
          {
            std::vector<std::jthread> threads;
            for (int n = 0; n < readers; ++n) {
              threads.emplace_back([&] {
                ++ready;
                while (!go.load()) {
                }
                const auto file = ICalendarFile::parse(text);
                std::vector<CalendarEvent> into;
                if (file) file->appendOccurrences(day, 10, "Work", into);
                if (into.size() == 2) ++readWhole;
              });
            }
            while (ready.load() < readers) {
            }
            go = true;
          }
          std::_Exit(readWhole == readers ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "start " << start;
  }
}

}  // namespace
}  // namespace mivora
