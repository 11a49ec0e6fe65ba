// What the calendar costs: the first read of a calendar file of 5,000 weekly repeating events
// over the calendar source's default range (365 days back, 400 ahead) by a fresh store, and
// then a "calendar_events" fetch of three terms over the same file, read from the store's
// cache, as the median and 95th percentile of single calls (counters p50_ms and p95_ms).
// Then two large files, each at two sizes, read by a fresh store for one day, with the time
// of the read and the process's peak resident memory above what it held before (added_peak_mb):
// an event repeating every minute whose notes are 1 or 3 MB beside an ordinary event
// (CalendarLongNotes/1 and /3), and a calendar that grew over years, 22 or 44 MB of daily
// events with a paragraph of notes each (CalendarLargeFile/22 and /44). Everything lives in a
// temporary home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "Percentile.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/sources/CalendarEventCapability.h"
#include "platform/Paths.h"
#include "platform/linux/LibicalCalendarStore.h"
#include "TemporaryHome.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kEvents = 5000;
constexpr int kFetches = 200;
constexpr auto kDay = 24h;

constexpr std::array<const char*, 8> kSubjects = {"Standup", "Budget review", "Design sync",
                                                  "Lunch",   "Planning",      "Retro",
                                                  "Interview", "Dentist"};
constexpr std::array<const char*, 6> kPeople = {"Ana Lima", "Bo Chen", "Cyril Marx",
                                                "Dana Ortiz", "Eli Novak", "Fay Quinn"};

// Weekly events in Berlin time, each starting on one of the 365 days before 2026-03-01.
std::string calendarText() {
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Work\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
      "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
      "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
      "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n";
  for (int n = 0; n < kEvents; ++n) {
    const int day = 1 + n % 28;
    const int month = 1 + (n / 28) % 12;
    char start[64];
    std::snprintf(start, sizeof start, "2025%02d%02dT%02d%02d00", month, day, 8 + n % 10, (n % 4) * 15);
    text += "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(n) + "\r\nSUMMARY:" +
            kSubjects[n % kSubjects.size()] + " " + std::to_string(n) + "\r\nDTSTART;TZID=Europe/Berlin:" +
            start + "\r\nDURATION:PT45M\r\nRRULE:FREQ=WEEKLY\r\nLOCATION:Room " +
            std::to_string(n % 40) + "\r\nATTENDEE;CN=" + kPeople[n % kPeople.size()] +
            ":mailto:p@example.org\r\nDESCRIPTION:Agenda and notes for meeting " + std::to_string(n) +
            "\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

// A temporary home holding the calendar as an Evolution local calendar; removed at the end.
class CalendarHome {
 public:
  CalendarHome() {
    std::string pattern = (fs::temp_directory_path() / "mivora-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "home/.local/share").c_str(), 1);
    const fs::path file = paths::xdgDataHome() / "evolution/calendar/system/calendar.ics";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << calendarText();
  }
  ~CalendarHome() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

 private:
  fs::path folder_;
};

const Date kNow = Date(std::chrono::seconds(1'773'000'000));  // March 2026

double millisecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

void BM_CalendarFirstRead(benchmark::State& state) {
  const CalendarHome home;
  const DateInterval range{kNow - 365 * kDay, kNow + 400 * kDay};
  std::size_t read = 0;
  for (auto _ : state) {
    const LibicalCalendarStore store;
    read = store.events(range, CalendarContext::kMaxEvents, {}).size();
  }
  if (read != CalendarContext::kMaxEvents) state.SkipWithError("the file did not give 5000 events");
}
BENCHMARK(BM_CalendarFirstRead)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CalendarEventsFetch(benchmark::State& state) {
  const CalendarHome home;
  const auto store = std::make_shared<LibicalCalendarStore>();
  CalendarContext context({.store = [store] { return store; },
                           .addedFolders = [] { return std::vector<std::string>{}; }});
  const CalendarEventCapability capability(
      {.context = [&context]() -> CalendarContext& { return context; },
       .settings = UserSettings::shared()});
  const SearchIntent intent({.keywords = {"budget", "review", "ana"}});
  const CapabilitySlots slots = {{"sources", "calendar_events,files"}};
  const SearchContext search{.referenceDate = kNow};
  capability.fetchCandidates("", intent, slots, search, {});  // the first read fills the cache
  std::vector<double> milliseconds;
  milliseconds.reserve(kFetches);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(capability.fetchCandidates("", intent, slots, search, {}));
    milliseconds.push_back(millisecondsSince(started));
  }
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
}
BENCHMARK(BM_CalendarEventsFetch)->Iterations(kFetches)->Unit(benchmark::kMillisecond);

void writeEvolutionCalendar(const std::string& text) {
  const fs::path file = paths::xdgDataHome() / "evolution/calendar/system/calendar.ics";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string event(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

std::string longNotesCalendar(std::size_t notesBytes) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" +
         event("Dentist", "DTSTART:20260309T150000Z\r\nDURATION:PT45M\r\n") +
         event("Tick", "DTSTART:20260301T000000Z\r\nDURATION:PT1M\r\nRRULE:FREQ=MINUTELY\r\n"
                       "DESCRIPTION:" + std::string(notesBytes, 'n') + "\r\n") +
         "END:VCALENDAR\r\n";
}

// Four events a day from 1990 on, each with 900 characters of notes, until the text holds
// `bytes` (44 MB reach 2018).
std::string yearsOfEventsCalendar(std::size_t bytes) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
  const std::string notes = "DESCRIPTION:" + std::string(900, 'a') + "\r\n";
  for (int n = 0; text.size() < bytes; ++n) {
    const std::time_t instant = 631'152'000 + (n / 4) * 86'400 + (9 + 2 * (n % 4)) * 3600;
    std::tm fields{};
    gmtime_r(&instant, &fields);
    char line[40];
    std::strftime(line, sizeof line, "DTSTART:%Y%m%dT%H0000Z\r\n", &fields);
    text += event("old-" + std::to_string(n), line + notes);
  }
  return text + event("Dentist", "DTSTART:20260309T150000Z\r\nDURATION:PT45M\r\n") +
         "END:VCALENDAR\r\n";
}

// Reads one day of the calendar in the temporary home with a fresh store each time.
void readADay(benchmark::State& state, std::size_t expectedAtLeast) {
  const DateInterval day{kNow - 12h, kNow + 12h};  // around 2026-03-08T20:00Z
  const DateInterval dentistDay{kNow + 12h, kNow + 36h};
  double added = 0;
  std::size_t read = 0;
  std::size_t dentists = 0;
  for (auto _ : state) {
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    const LibicalCalendarStore store;
    read = store.events(day, CalendarContext::kMaxEvents, {}).size();
    dentists = store.events(dentistDay, CalendarContext::kMaxEvents, {}).size();
    added = std::max(added, bench::statusMegabytes("VmHWM:") - before);
  }
  state.counters["added_peak_mb"] = added;
  state.counters["events"] = static_cast<double>(read);
  if (read < expectedAtLeast || dentists == 0) state.SkipWithError("the day's events were not read");
}

// One home for the process: a home's end takes the TMPDIR it set with it.
void writeEvolutionCalendarInTemporaryHome(const std::string& text) {
  static const bench::TemporaryHome home;
  writeEvolutionCalendar(text);
}

void BM_CalendarLongNotes(benchmark::State& state) {
  writeEvolutionCalendarInTemporaryHome(longNotesCalendar(static_cast<std::size_t>(state.range(0)) << 20));
  readADay(state, 1440);
}
BENCHMARK(BM_CalendarLongNotes)->Arg(1)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarLargeFile(benchmark::State& state) {
  writeEvolutionCalendarInTemporaryHome(yearsOfEventsCalendar(static_cast<std::size_t>(state.range(0)) << 20));
  readADay(state, 0);
}
BENCHMARK(BM_CalendarLargeFile)->Arg(22)->Arg(44)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
