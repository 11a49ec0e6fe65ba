#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program answering beside calendars that cost it: one that libical takes minutes
// over, and one whose meetings fill the room an answer keeps for occurrences. The other sources
// and the other calendars still answer.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

const char* const kEvolutionCalendar = ".local/share/evolution/calendar/system/calendar.ics";
const char* const kOwnCalendars = ".local/share/Mivora/calendars";

struct Answered {
  bool settled = false;
  std::vector<Json> results;
};

std::map<std::string, Answered> answersById(const std::string& report) {
  std::map<std::string, Answered> answers;
  const Json rows = Json::parse(report, nullptr, /*allow_exceptions=*/false);
  if (!rows.is_array()) return answers;
  for (const Json& row : rows) {
    Answered& answered = answers[row.value("id", "")];
    answered.settled = row.value("settled", false);
    for (const Json& result : row.value("results", Json::array())) {
      answered.results.push_back(result);
    }
  }
  return answers;
}

std::string field(const Answered& answered, const char* name) {
  return answered.results.empty() ? "" : answered.results.front().value(name, "");
}

void writeQueries(const ProgramRun& run,
                  const std::vector<std::pair<std::string, std::string>>& queries) {
  std::ofstream lines(run.path("queries.jsonl"));
  for (const auto& [id, query] : queries) lines << Json{{"id", id}, {"q", query}}.dump() << "\n";
}

// An iCalendar time in UTC: "20261213T101500Z".
std::string utcStamp(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// 14:00 local time on the Tuesday after today (a week on when today is a Tuesday).
std::time_t nextTuesdayAfternoon() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  const int daysAhead = (2 - day.tm_wday + 7) % 7;
  day.tm_mday += daysAhead == 0 ? 7 : daysAhead;
  day.tm_hour = 14;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

std::string vevent(const std::string& uid, const std::string& summary, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T080000Z\r\nSUMMARY:" + summary +
         "\r\n" + lines + "END:VEVENT\r\n";
}

std::string calendar(const std::string& name, const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\nX-WR-CALNAME:" + name +
         "\r\n" + body + "END:VCALENDAR\r\n";
}

// A calendar of one event in a time zone whose standard time "begins" every minute since 1970:
// libical works out every change of such a zone before it can place the event, for minutes.
std::string calendarInAZoneChangingEveryMinute() {
  return calendar("Ticking",
                  "BEGIN:VTIMEZONE\r\nTZID:Every minute\r\nBEGIN:STANDARD\r\n"
                  "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
                  "RRULE:FREQ=MINUTELY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
                      vevent("tick@example.org", "Ticking",
                             "DTSTART;TZID=Every minute:20260105T090000\r\n"
                             "DTEND;TZID=Every minute:20260105T100000\r\n"));
}

// While the calendar source is stuck in libical, requests for files are answered with their
// files and settle, the program ends well, and so at the next start over the same folders.
TEST(LiveEvalSlowCalendar, fileRequestsAreAnsweredWhileACalendarStallsAtTwoStarts) {
  const storetest::ScratchFolder scratch;
  const fs::path home = scratch / "home";
  write(home / "Documents/budget-review-2026.txt", "numbers for the board", secondsAgo(2h));
  write(home / "Documents/harbour-lease-renewal.txt", "the harbour office", secondsAgo(3h));
  write(home / kOwnCalendars / "ticking.ics", calendarInAZoneChangingEveryMinute(),
        secondsAgo(1h));
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(std::string(start) + " start");
    ProgramRun run(scratch / start, home);
    writeQueries(run, {{"budget", "budget review"}, {"lease", "harbour lease renewal"}});

    run.start(
        {"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

    ASSERT_EQ(run.wait(), 0) << run.output("stderr");
    const std::string report = run.output("report.json");
    SCOPED_TRACE(report);
    auto answers = answersById(report);
    EXPECT_TRUE(answers["budget"].settled);
    EXPECT_EQ(field(answers["budget"], "path"),
              (home / "Documents/budget-review-2026.txt").string());
    EXPECT_TRUE(answers["lease"].settled);
    EXPECT_EQ(field(answers["lease"], "path"),
              (home / "Documents/harbour-lease-renewal.txt").string());
  }
}

// Ten meetings every weekday since January 2024 in a calendar of the program's own folder,
// whose path comes before Evolution's: over the 765 days a question without a date looks at,
// they hold more than the 5,000 occurrences an answer keeps.
std::string tenWeekdayMeetings() {
  const std::vector<std::string> names = {"Standup",     "Design sync",  "Planning",
                                          "Code review", "Ops handover", "Sales call",
                                          "Support rota", "Hiring panel", "Budget check",
                                          "Team lunch"};
  std::string events;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string hour = std::to_string(8 + i);
    if (hour.size() == 1) hour.insert(0, "0");
    events += vevent("meeting-" + std::to_string(i) + "@example.org", names[i],
                     "DTSTART:20240101T" + hour + "0000Z\r\nDURATION:PT30M\r\n"
                     "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n");
  }
  return calendar("Work", events);
}

TEST(LiveEvalBusyCalendar, tenWeekdayMeetingsDoNotHideTheDentistInAnotherCalendar) {
  const storetest::ScratchFolder scratch;
  ProgramRun run(scratch / "run");
  const fs::path home = run.home();
  fs::create_directories(home / ".config");
  write(home / kOwnCalendars / "work.ics", tenWeekdayMeetings(), secondsAgo(1h));
  const std::time_t dentist = nextTuesdayAfternoon();
  write(home / kEvolutionCalendar,
        calendar("Personal", vevent("dentist@example.org", "Dentist",
                                    "DTSTART:" + utcStamp(dentist) + "\r\nDTEND:" +
                                        utcStamp(dentist + 3600) + "\r\n")),
        secondsAgo(1h));
  writeQueries(run, {{"dentist", "when is the dentist"}, {"standup", "when is the standup"}});

  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const std::string report = run.output("report.json");
  SCOPED_TRACE(report);
  auto answers = answersById(report);
  EXPECT_EQ(field(answers["dentist"], "title"), "Dentist");
  EXPECT_EQ(field(answers["dentist"], "type"), "calendarEvent");
  EXPECT_EQ(field(answers["standup"], "title"), "Standup");
}

// 12:00 local time today.
std::time_t todayAtNoon() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

// As an Evolution calendar of some years holds: 60,000 events with notes (about 28 MB), all
// before this week, and one today. Reading it takes the program seconds.
std::string yearsOfEventsAndOneToday() {
  constexpr int kEvents = 60'000;
  const std::string notes = "DESCRIPTION:" + std::string(300, 'n') + "\r\n";
  const std::time_t noon = todayAtNoon();
  std::string events;
  events.reserve(kEvents * 480);
  for (int n = 0; n < kEvents; ++n) {
    const std::time_t start = noon - (8 + n / 8) * 86'400 + (n % 8) * 3600;
    events += vevent("old-" + std::to_string(n) + "@example.org", "Archived meeting " + std::to_string(n),
                     "DTSTART:" + utcStamp(start) + "\r\nDTEND:" + utcStamp(start + 1800) + "\r\n" +
                         notes);
  }
  events += vevent("today@example.org", "Harbour inspection",
                   "DTSTART:" + utcStamp(noon) + "\r\nDTEND:" + utcStamp(noon + 1800) + "\r\n");
  return calendar("Personal", events);
}

// The first request of a run meets the calendar read, as a launcher running for a while does:
// it lists today's event rather than nothing.
TEST(LiveEvalSlowCalendar, theFirstRequestOverACalendarReadForSecondsListsTodaysEvent) {
  const storetest::ScratchFolder scratch;
  ProgramRun run(scratch / "run");
  const fs::path home = run.home();
  fs::create_directories(home / ".config");
  write(home / kEvolutionCalendar, yearsOfEventsAndOneToday(), secondsAgo(1h));
  writeQueries(run, {{"today", "what's on today"}, {"again", "what's on today"}});

  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const std::string report = run.output("report.json");
  SCOPED_TRACE(report);
  auto answers = answersById(report);
  for (const char* id : {"today", "again"}) {
    EXPECT_EQ(field(answers[id], "title"), "Harbour inspection") << id;
    EXPECT_EQ(field(answers[id], "type"), "calendarEvent") << id;
  }
}

}  // namespace
}  // namespace mivora
