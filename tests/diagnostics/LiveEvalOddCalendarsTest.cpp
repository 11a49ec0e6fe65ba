#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "store/ScratchFolder.h"

// The built program started twice over a home whose calendar folder holds files made to hurt a
// calendar reader, beside Evolution's calendar and ordinary files: an event holding components
// nested 300,000 deep, an event of 200,000 EXDATE lines, a time zone changing every minute,
// and 200,000 nested components followed by as many END lines of a kind never opened. Every
// start answers the dentist, the files and the event given in the odd zone (as local time),
// and names each odd file once in the failure log; the probe lists the day's events.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;
using Clock = std::chrono::system_clock;

constexpr std::size_t kLevels = 300'000;
constexpr std::size_t kExceptions = 200'000;
constexpr std::size_t kUnmatched = 200'000;

std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// "20261213T101500Z", or without the Z as the wall time of the local zone.
std::string stamp(Clock::time_point when, bool utc = true) {
  const std::time_t seconds = Clock::to_time_t(when);
  std::tm fields{};
  utc ? gmtime_r(&seconds, &fields) : localtime_r(&seconds, &fields);
  char text[32];
  std::strftime(text, sizeof text, utc ? "%Y%m%dT%H%M%SZ" : "%Y%m%dT%H%M%S", &fields);
  return text;
}

std::string calendar(const std::string& inside) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta tests//EN\r\n" + inside +
         "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& summary, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\n" + lines +
         "END:VEVENT\r\n";
}

const std::vector<std::string> kOddFiles = {"nested.ics", "exceptions.ics", "minutely-zone.ics",
                                            "unmatched-ends.ics"};

void makeHome(const fs::path& home, Clock::time_point now) {
  for (const char* hidden : {".config", ".cache", ".local/state"}) fs::create_directories(home / hidden);
  write(home / ".local/share/evolution/calendar/system/calendar.ics",
        calendar("X-WR-CALNAME:Personal\r\n" +
                 event("dentist@example.org", "Dentist",
                       "DTSTART:" + stamp(now + 90min) + "\r\nDTEND:" + stamp(now + 150min) + "\r\n")),
        secondsAgo(1h));
  write(home / "Documents/garden-notes.txt", "garden notes and seeds", secondsAgo(2h));
  const fs::path odd = home / ".local/share/Mivora/calendars";
  const std::string start = "DTSTART:" + stamp(now + 2h) + "\r\n";
  write(odd / "nested.ics",
        calendar(event("deep", "Deep", start + repeated("BEGIN:X-N\r\n", kLevels) +
                                           repeated("END:X-N\r\n", kLevels))),
        secondsAgo(1h));
  write(odd / "exceptions.ics",
        calendar(event("many", "Many exceptions",
                       start + "RRULE:FREQ=DAILY\r\n" +
                           repeated("EXDATE:20200101T100000Z\r\n", kExceptions))),
        secondsAgo(1h));
  write(odd / "minutely-zone.ics",
        calendar("BEGIN:VTIMEZONE\r\nTZID:Odd/Minutely\r\nBEGIN:STANDARD\r\n"
                 "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\n"
                 "RRULE:FREQ=MINUTELY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
                 event("zoned", "Quarterly harbour briefing",
                       "DTSTART;TZID=Odd/Minutely:" + stamp(now + 3h, /*utc=*/false) + "\r\n")),
        secondsAgo(1h));
  write(odd / "unmatched-ends.ics",
        calendar(event("ends", "Ends", start + repeated("BEGIN:X-A\r\n", kUnmatched) +
                                           repeated("END:X-B\r\n", kUnmatched))),
        secondsAgo(1h));
}

struct Case {
  std::string id;
  std::string query;
  std::string firstTitle;
};

const std::vector<Case> kCases = {
    {"dentist", "when is the dentist", "Dentist"},
    {"garden", "garden notes", "garden-notes.txt"},
    {"briefing", "harbour briefing", "Quarterly harbour briefing"},
};

std::string firstTitle(const Json& report, const std::string& id) {
  if (!report.is_array()) return "(no report)";
  for (const Json& row : report) {
    if (row.value("id", "") != id) continue;
    if (!row.value("settled", false)) return "(unsettled)";
    const Json results = row.value("results", Json::array());
    return results.empty() ? "(no results)" : results.front().value("title", "");
  }
  return "(no row)";
}

std::size_t linesNaming(const std::string& log, const std::string& name) {
  std::size_t count = 0;
  for (std::size_t at = log.find("/" + name); at != std::string::npos; at = log.find("/" + name, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LiveEvalOddCalendarsTest, everyStartAnswersAndNamesEachOddFileOnce) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "odd");
  const Clock::time_point now = Clock::now();
  makeHome(run.home(), now);
  {
    std::ofstream queries(run.path("queries.jsonl"));
    for (const Case& query : kCases) queries << Json{{"id", query.id}, {"q", query.query}}.dump() << "\n";
  }
  for (std::size_t start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string report = "report-" + std::to_string(start) + ".json";
    run.start({"--live-eval", run.path("queries.jsonl").string(), run.path(report).string()});
    ASSERT_EQ(run.wait(), 0) << run.output("stderr");
    const auto text = fileContents(run.path(report));
    const Json rows = text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json();
    for (const Case& query : kCases) EXPECT_EQ(firstTitle(rows, query.id), query.firstTitle) << query.query;
    const std::string log =
        fileContents(run.home() / ".local/state/orvanta/failures.log").value_or("");
    for (const std::string& name : kOddFiles) EXPECT_EQ(linesNaming(log, name), start) << name << "\n" << log;
  }

  const auto day = [](Clock::time_point when) {
    const std::time_t seconds = Clock::to_time_t(when);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &fields);
    return std::string(text);
  };
  run.startTool({MIVORA_PROBE_PATH, "calendar", "events", "--from", day(now), "--to", day(now + 24h)},
                "/dev/null");
  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const Json listed = Json::parse(run.output("stdout"), nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> titles;
  for (const Json& listedEvent : listed.value("events", Json::array())) {
    titles.push_back(listedEvent.value("title", ""));
  }
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Dentist", "Quarterly harbour briefing"}))
      << run.output("stdout");
}

}  // namespace
}  // namespace mivora
