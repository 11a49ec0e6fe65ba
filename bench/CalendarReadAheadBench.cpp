// Calendars kept read. For an Evolution calendar of years of single events with notes, 28 MB
// (about 60,000 events) and 150 MB (about 330,000), and one of 100 MB without notes, 1,600
// events a day, nearly all of its 600,000 events in the year a search without a date looks at:
// the time from the store's start until the file is read (read_ms), the resident memory the
// kept calendar adds (kept_mb), and then, as the median of 20 searches each, a day's answer
// (day_ms), a search for a word over the source's whole default range (word_ms) and a
// plain-word request that is not about the calendar, as the calendar source makes it
// (plain_ms, see below). Then a folder of 5,000 one-event files, as sync tools keep a
// calendar, with the zone of each event written in each file (/1) and without (/0): the time
// until they are read (read_ms) and the resident memory added (kept_mb). Everything lives in
// a temporary home.
//
// Last, folders of 5,000, 20,000 and 40,000 one-event files: the time until the first read of
// the folder ends (read_ms), and the median time of a plain-word request that is not about the
// calendar as the calendar source makes it (request_ms: whether a calendar can be read, whether
// one is still unread, and the events that match "budget review").
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "Percentile.h"
#include "TemporaryHome.h"
#include "core/sources/TextMatch.h"
#include "platform/Paths.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSearches = 20;
constexpr std::size_t kMaxEvents = 5000;
const Date kNow = Date(std::chrono::seconds(1'773'000'000));  // March 2026

double millisecondsSince(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

const fs::path& home() {
  static const bench::TemporaryHome temporary;  // one for the process: it takes TMPDIR along
  static const fs::path root = temporary.root();
  return root;
}

std::string event(const std::string& uid, const std::string& title, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title +
         "\r\n" + lines + "END:VEVENT\r\n";
}

std::string stamp(std::time_t instant) {
  std::tm fields{};
  gmtime_r(&instant, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M00Z", &fields);
  return text;
}

// Events of an hour, `perDay` a day back from March 2026 (with 300 characters of notes each
// when three a day), until the text holds `bytes`; and a dentist on 9 March 2026.
std::string yearsOfEvents(std::size_t bytes, int perDay = 3) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Personal\r\n";
  text.reserve(bytes + 4096);
  const std::string notes = perDay == 3 ? "DESCRIPTION:" + std::string(300, 'a') + "\r\n" : "";
  const std::time_t spacing = perDay == 3 ? 3 * 3600 : 86'400 / perDay;
  const std::time_t newest = 1'772'960'400;  // 2026-03-08T09:00Z
  for (int n = 0; text.size() < bytes; ++n) {
    const std::time_t start = newest - (n / perDay) * 86'400 + (n % perDay) * spacing;
    text += event("old-" + std::to_string(n), "Meeting " + std::to_string(n),
                  "DTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start + 3600) + "\r\n" + notes);
  }
  return text + event("dentist", "Dentist", "DTSTART:20260309T150000Z\r\nDURATION:PT45M\r\n") +
         "END:VCALENDAR\r\n";
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

double residentMegabytes() { return bench::statusMegabytes("VmRSS:"); }

// Starts a store over `folder`, waits until it has read it and reports how long that took and
// the resident memory the kept calendars add.
std::unique_ptr<const LibicalCalendarStore> readStore(benchmark::State& state,
                                                      const fs::path& folder) {
  const double before = residentMegabytes();
  auto store = std::make_unique<const LibicalCalendarStore>();
  const auto started = Clock::now();
  if (!store->waitUntilRead({folder}, Clock::now() + 10min)) state.SkipWithError("not read");
  state.counters["read_ms"] = millisecondsSince(started);
  state.counters["kept_mb"] = residentMegabytes() - before;
  return store;
}

// A plain-word request over the folder, as the calendar source asks the store for it.
double plainWordRequestMs(const LibicalCalendarStore& store, const fs::path& folder) {
  static const auto terms =
      std::make_shared<const TextMatch::Terms>(std::vector<std::string>{"budget", "review"});
  const DateInterval withoutADate{kNow - 365 * 24h, kNow + 400 * 24h};
  const auto started = Clock::now();
  CalendarStore::Reading reading{
      .keeps = [](const CalendarEvent& event) { return terms->matchedCount(event.searchText()) >= 2; },
      .deadline = Clock::now() + 1s};
  for (auto& need : terms->wordNeeds()) {
    reading.needs.push_back({.prefix = need.firstCharacter, .passes = need.passes});
  }
  if (store.hasReadableCalendar({folder})) {
    benchmark::DoNotOptimize(store.stillReading({folder}));
    benchmark::DoNotOptimize(store.events(withoutADate, kMaxEvents, {folder}, reading));
  }
  return millisecondsSince(started);
}

void BM_CalendarKeptRead(benchmark::State& state) {
  const fs::path folder =
      home() / ("large-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)));
  writeFile(folder / "calendar.ics",
            yearsOfEvents(static_cast<std::size_t>(state.range(0)) << 20, static_cast<int>(state.range(1))));
  const DateInterval day{kNow - 12h, kNow + 12h};  // 2026-03-08
  const DateInterval wholeRange{kNow - 365 * 24h, kNow + 400 * 24h};
  for (auto _ : state) {
    const auto kept = readStore(state, folder);
    const LibicalCalendarStore& store = *kept;
    std::vector<double> dayMs;
    std::vector<double> wordMs;
    std::vector<double> plainMs;
    std::size_t dayEvents = 0;
    std::size_t dentists = 0;
    for (int search = 0; search < kSearches; ++search) {
      const CalendarStore::Reading soon{.deadline = Clock::now() + 10s};
      auto at = Clock::now();
      dayEvents = store.events(day, kMaxEvents, {folder}, soon).size();
      dayMs.push_back(millisecondsSince(at));
      CalendarStore::Reading word = soon;
      word.keeps = [](const CalendarEvent& event) { return event.title == "Dentist"; };
      at = Clock::now();
      dentists = store.events(wholeRange, kMaxEvents, {folder}, word).size();
      wordMs.push_back(millisecondsSince(at));
      plainMs.push_back(plainWordRequestMs(store, folder));
    }
    state.counters["day_ms"] = bench::percentile(dayMs, 0.5);
    state.counters["word_ms"] = bench::percentile(wordMs, 0.5);
    state.counters["plain_ms"] = bench::percentile(plainMs, 0.5);
    state.counters["day_events"] = static_cast<double>(dayEvents);
    if (dayEvents == 0 || dentists != 1) state.SkipWithError("the day's events were not answered");
  }
}
BENCHMARK(BM_CalendarKeptRead)->Args({28, 3})->Args({150, 3})->Args({100, 1600})->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const std::string kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
    "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

void BM_CalendarOneEventFiles(benchmark::State& state) {
  constexpr int kFiles = 5000;
  const bool zoned = state.range(0) != 0;
  const fs::path folder = home() / (zoned ? "vdir-zoned" : "vdir-plain");
  for (int n = 0; n < kFiles; ++n) {
    char start[32];
    std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000", 1 + n % 12, 1 + n % 28, 8 + n % 10);
    const std::string when = zoned ? std::string("DTSTART;TZID=Europe/Berlin:") + start
                                   : std::string("DTSTART:") + start + "Z";
    writeFile(folder / ("event-" + std::to_string(n) + ".ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + (zoned ? kBerlin : "") +
                  event("v" + std::to_string(n), "Synced " + std::to_string(n),
                        when + "\r\nDURATION:PT1H\r\n") +
                  "END:VCALENDAR\r\n");
  }
  for (auto _ : state) {
    const auto kept = readStore(state, folder);
    const LibicalCalendarStore& store = *kept;
    const DateInterval year{kNow - 100 * 24h, kNow + 300 * 24h};
    if (store.events(year, kMaxEvents, {folder}, {.deadline = Clock::now() + 10s}).size() != kFiles) {
      state.SkipWithError("not every file's event was answered");
    }
  }
}
BENCHMARK(BM_CalendarOneEventFiles)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CalendarFolderOfOneEventFiles(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const fs::path folder = home() / ("sync-" + std::to_string(files));
  for (int n = 0; n < files; ++n) {
    char start[32];
    std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000Z", 1 + n % 12, 1 + n % 28, 8 + n % 10);
    writeFile(folder / ("event-" + std::to_string(n) + ".ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" +
                  event("s" + std::to_string(n), "Synced " + std::to_string(n),
                        std::string("DTSTART:") + start + "\r\nDURATION:PT1H\r\n") +
                  "END:VCALENDAR\r\n");
  }
  for (auto _ : state) {
    const auto kept = readStore(state, folder);
    std::vector<double> requestMs;
    for (int search = 0; search < kSearches; ++search) {
      requestMs.push_back(plainWordRequestMs(*kept, folder));
    }
    state.counters["request_ms"] = bench::percentile(requestMs, 0.5);
  }
}
BENCHMARK(BM_CalendarFolderOfOneEventFiles)->Arg(5000)->Arg(20000)->Arg(40000)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
