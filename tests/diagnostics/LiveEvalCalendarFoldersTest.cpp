#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program over calendar folders as a user sets them up: a sync folder of 20,000
// one-event files beside a calendar of a daily meeting, and folders written by hand in the
// settings file with "~/", as a relative path, and twice through a link.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

constexpr int kSyncedFiles = 20'000;
constexpr int kDaysAround = 548;  // three years around today

// An iCalendar time in UTC: "20261213T101500Z".
std::string utcStamp(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Local time `hour`:`minute` on the day `days` after today.
std::time_t localTime(int days, int hour, int minute) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday += days;
  day.tm_hour = hour;
  day.tm_min = minute;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

std::string oneEvent(const std::string& uid, const std::string& title, std::time_t start,
                     std::time_t end, const std::string& more = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\nBEGIN:VEVENT\r\nUID:" +
         uid + "\r\nDTSTAMP:20240101T080000Z\r\nSUMMARY:" + title + "\r\nDTSTART:" +
         utcStamp(start) + "\r\nDTEND:" + utcStamp(end) + "\r\n" + more +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Event {
  std::time_t start;
  std::time_t end;
  std::string title;
};

// No event ends while the run may be asking: whether it has ended is then the same all along.
bool endsDuringTheRun(std::time_t end, std::time_t now) { return end >= now && end <= now + 600; }

// 20,000 one-event files over three years around today, each at its own time between 6:00 and
// 17:55 and on a minute of the form 3k + 1, so that what comes next is known to the minute.
std::vector<Event> writeSyncFolder(const fs::path& folder, std::time_t now) {
  std::vector<Event> events;
  for (int n = 0; n < kSyncedFiles; ++n) {
    const int day = n % (2 * kDaysAround) - kDaysAround;
    const int round = n / (2 * kDaysAround);
    std::time_t start = localTime(day, 6 + (n * 5) % 12, 1 + 3 * round);
    if (endsDuringTheRun(start + 1800, now)) start += 3600;
    const std::string title = "Synced event " + std::to_string(n);
    std::ofstream(folder / (std::to_string(n) + ".ics"), std::ios::binary)
        << oneEvent("sync-" + std::to_string(n) + "@example.org", title, start, start + 1800);
    events.push_back({start, start + 1800, title});
  }
  return events;
}

// The titles of the first `count` events not ended by `now`, by start.
std::vector<std::string> firstTitles(std::vector<Event> events, std::time_t now,
                                     std::size_t count) {
  std::erase_if(events, [now](const Event& event) { return event.end < now; });
  std::ranges::sort(events, {}, &Event::start);
  std::vector<std::string> titles;
  for (const Event& event : events) {
    if (titles.size() == count) break;
    titles.push_back(event.title);
  }
  return titles;
}

// A minute after the second synced event that starts later than the run may last: the standup
// comes a few rows down whatever the hour, and no other event starts at the same minute.
std::time_t nextStandup(std::vector<Event> synced, std::time_t now) {
  std::erase_if(synced, [now](const Event& event) { return event.start < now + 600; });
  std::ranges::sort(synced, {}, &Event::start);
  return synced.at(1).start + 60;
}

void writeSettings(const fs::path& home, const Json& settings) {
  fs::create_directories(home / ".config/mivora");
  std::ofstream(home / ".config/mivora/defaults.json") << settings.dump(2);
}

// The rows of "my next meeting", as the launcher shows them, beside a sync folder of 20,000
// one-event files whose events outnumber the room an answer keeps: the events nearest to now
// are listed in order of their start, the next standup of the program's own calendar among them.
TEST(LiveEvalCalendarFolders, theNextMeetingIsListedBesideTwentyThousandOneEventFiles) {
  constexpr std::size_t kShownRows = 8;  // a report shows the first eight results of an answer
  const storetest::ScratchFolder scratch;
  ProgramRun run(scratch / "run");
  const fs::path home = run.home();
  for (const char* hidden : {".cache", ".local/state"}) fs::create_directories(home / hidden);
  fs::create_directories(home / "sync");
  const std::time_t now = std::time(nullptr);
  std::vector<Event> events = writeSyncFolder(home / "sync", now);
  // A daily standup of 15 minutes, every 24 hours since a year and a half ago.
  const std::time_t standup = nextStandup(events, now);
  constexpr std::time_t kDaySeconds = 86'400;
  const std::time_t firstStandup = standup - kDaysAround * kDaySeconds;
  write(home / ".local/share/Mivora/calendars/personal.ics",
        oneEvent("standup@example.org", "Team standup", firstStandup, firstStandup + 900,
                 "RRULE:FREQ=DAILY\r\n"),
        secondsAgo(1h));
  for (int day = -kDaysAround; day <= kDaysAround; ++day) {
    const std::time_t start = standup + day * kDaySeconds;
    events.push_back({start, start + 900, "Team standup"});
  }
  writeSettings(home, {{"context_calendar_folders", {(home / "sync").string()}}});
  std::ofstream(run.path("queries.jsonl")) << Json{{"id", "next"}, {"q", "my next meeting"}}.dump()
                                           << "\n";

  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  ASSERT_LT(std::time(nullptr), now + 600) << "the run took longer than the test allows for";
  const std::string report = run.output("report.json");
  const std::vector<std::string> expected = firstTitles(events, now, kShownRows);
  ASSERT_EQ(expected.size(), kShownRows);
  ASSERT_NE(std::ranges::find(expected, "Team standup"), expected.end());
  EXPECT_EQ(reportTitles(report), expected) << report;
}

// Calendar folders written by hand in the settings file: "~/cal/team" is read from the home
// folder; "cal/relative" is not read (not even below the working folder) and is named once in
// the failure log; a folder listed again through a link gives each of its events once.
TEST(LiveEvalCalendarFolders, foldersWrittenByHandAreReadAsTheUserMeansThem) {
  const storetest::ScratchFolder scratch;
  ProgramRun run(scratch / "run");
  const fs::path home = run.home();
  for (const char* hidden : {".cache", ".local/state"}) fs::create_directories(home / hidden);
  const std::time_t start = std::time(nullptr) + 2 * 3600;
  write(home / "cal/team/offsite.ics",
        oneEvent("offsite@example.org", "Team offsite", start, start + 3600), secondsAgo(1h));
  write(home / "cal/relative/review.ics",
        oneEvent("relative@example.org", "Relative review", start, start + 3600), secondsAgo(1h));
  write(home / "cal/shared/budget.ics",
        oneEvent("budget@example.org", "Shared budget review", start, start + 3600), secondsAgo(1h));
  fs::create_directory_symlink(home / "cal/shared", home / "cal/shared-link");
  writeSettings(home, {{"context_calendar_folders",
                        {"~/cal/team", "cal/relative", (home / "cal/shared").string(),
                         (home / "cal/shared-link").string()}}});
  const auto minute = [](std::time_t when) {
    std::tm fields{};
    localtime_r(&when, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &fields);
    return std::string(text);
  };

  std::ofstream(run.path("queries.jsonl"))
      << Json{{"id", "offsite"}, {"q", "when is the team offsite"}}.dump() << "\n"
      << Json{{"id", "relative"}, {"q", "relative review"}}.dump() << "\n";

  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});

  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const std::string report = run.output("report.json");
  const std::vector<std::string> answered = reportTitles(report);
  EXPECT_NE(std::ranges::find(answered, "Team offsite"), answered.end()) << report;
  EXPECT_EQ(std::ranges::find(answered, "Relative review"), answered.end()) << report;
  const std::string log = fileContents(home / ".local/state/orvanta/failures.log").value_or("");
  std::size_t naming = 0;
  for (std::size_t at = log.find("\"cal/relative\""); at != std::string::npos;
       at = log.find("\"cal/relative\"", at + 1)) {
    ++naming;
  }
  EXPECT_EQ(naming, 1u) << log;

  run.startTool({MIVORA_PROBE_PATH, "calendar", "events", "--from", minute(start - 3600), "--to",
                 minute(start + 3600)},
                "/dev/null");
  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  std::vector<std::string> titles;
  const Json listed = Json::parse(run.output("stdout"), nullptr, /*allow_exceptions=*/false);
  for (const Json& event : listed.value("events", Json::array())) {
    titles.push_back(event.value("title", ""));
  }
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (std::vector<std::string>{"Shared budget review", "Team offsite"}))
      << run.output("stdout");
}

}  // namespace
}  // namespace mivora
