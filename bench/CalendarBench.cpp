// What the calendar costs: the first read of a calendar file of 5,000 weekly repeating events
// over the calendar source's default range (365 days back, 400 ahead) by a fresh store, and
// then a "calendar_events" fetch of three terms over the same file, read from the store's
// cache, as the median and 95th percentile of single calls (counters p50_ms and p95_ms).
// Everything lives in a temporary home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Percentile.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/sources/CalendarEventCapability.h"
#include "platform/Paths.h"
#include "platform/linux/LibicalCalendarStore.h"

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
      {.context = [&context]() -> CalendarContext& { return context; }});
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

}  // namespace
