// What calendar files made to hurt a reader cost, each at two sizes, beside Evolution's calendar
// holding an ordinary event:
// components nested deep (CalendarNested, levels), nested components followed by as many END
// lines of a kind never opened (CalendarUnmatchedEnds), one event of many EXDATE lines
// (CalendarExceptions, lines), zones whose rule repeats every minute (CalendarMinutelyZones),
// zones written with yearly rules from 1601, each used by an event (CalendarManyZones), and
// one-event calendars joined into one file, each repeating its zone (CalendarJoined). Each is
// read for one day by a fresh store: the time of the read, the process's peak resident memory
// above what it held before (added_peak_mb) and the events answered. The time of a size twice
// as large is at most about twice as long: the cost is linear, and flat where the file is left
// out at a bound. CalendarWalk counts the line walk's steps per line for nested components
// under a stream of unmatched END lines (steps_per_line stays the same at both sizes).
// Everything lives in a temporary home.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PeakMemory.h"
#include "TemporaryHome.h"
#include "core/sources/CalendarContext.h"
#include "platform/Paths.h"
#include "platform/linux/ICalendarParts.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Date kDay = Date(std::chrono::seconds(1'775'088'000));  // 2026-04-02T00:00Z

constexpr const char* kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
constexpr const char* kTail = "END:VCALENDAR\r\n";

std::string event(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

const std::string kDentist = event("Dentist", "DTSTART:20260402T150000Z\r\nDURATION:PT45M\r\n");

std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

std::string zone(const std::string& tzid, const std::string& start, const std::string& rule) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:" + start +
         "\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nRRULE:" + rule +
         "\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:" + start +
         "\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3"
         "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

std::string nested(std::size_t levels) {
  return kHead +
         event("Deep", "DTSTART:20260402T100000Z\r\n" + repeated("BEGIN:X-N\r\n", levels) +
                           repeated("END:X-N\r\n", levels)) +
         kTail;
}

std::string unmatchedEnds(std::size_t lines) {
  return kHead +
         event("Ends", "DTSTART:20260402T100000Z\r\n" + repeated("BEGIN:X-A\r\n", lines) +
                           repeated("END:X-B\r\n", lines)) +
         kTail;
}

std::string exceptions(std::size_t lines) {
  return kHead +
         event("Excepted", "DTSTART:20260101T100000Z\r\nRRULE:FREQ=DAILY\r\n" +
                               repeated("EXDATE:20200101T100000Z\r\n", lines)) +
         kTail;
}

// Zones of their own names, each used by an event of the day.
std::string zonesUsed(std::size_t zones, const std::string& start, const std::string& rule) {
  std::string definitions;
  std::string events;
  for (std::size_t n = 0; n < zones; ++n) {
    const std::string tzid = "Zone " + std::to_string(n);
    definitions += zone(tzid, start, rule);
    events += event("z" + std::to_string(n), "DTSTART;TZID=" + tzid + ":20260402T100000\r\n");
  }
  return kHead + definitions + events + kTail;
}

std::string joined(std::size_t calendars) {
  const std::string newYork =
      zone("America/New_York", "20071104T020000", "FREQ=YEARLY;BYDAY=1SU;BYMONTH=11");
  std::string text;
  for (std::size_t n = 0; n < calendars; ++n) {
    char start[24];  // spread over four weeks: the day holds a few hundred of them
    std::snprintf(start, sizeof start, "202604%02zuT%02zu0000", 1 + n % 28, n % 24);
    text += kHead + newYork +
            event("j" + std::to_string(n), std::string("DTSTART;TZID=America/New_York:") + start + "\r\n") +
            kTail;
  }
  return text;
}

// The odd file in the program's calendar folder beside Evolution's calendar, in one temporary
// home for the process.
void writeCalendars(const std::string& odd) {
  static const bench::TemporaryHome home;
  const fs::path evolution = paths::xdgDataHome() / "evolution/calendar/system/calendar.ics";
  const fs::path oddFile = paths::xdgDataHome() / "Mivora/calendars/odd.ics";
  fs::create_directories(evolution.parent_path());
  fs::create_directories(oddFile.parent_path());
  std::ofstream(evolution, std::ios::binary | std::ios::trunc) << kHead + kDentist + kTail;
  std::ofstream(oddFile, std::ios::binary | std::ios::trunc) << odd;
}

// Reads the day with a fresh store each time; the dentist must be among its events.
void readTheDay(benchmark::State& state, const std::string& odd) {
  writeCalendars(odd);
  const DateInterval day{kDay, kDay + 24h};
  double added = 0;
  std::size_t read = 0;
  bool dentist = false;
  for (auto _ : state) {
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    const LibicalCalendarStore store;
    const auto events = store.events(day, CalendarContext::kMaxEvents, {});
    read = events.size();
    dentist = std::any_of(events.begin(), events.end(),
                          [](const CalendarEvent& event) { return event.title == "Dentist"; });
    added = std::max(added, bench::statusMegabytes("VmHWM:") - before);
  }
  state.counters["added_peak_mb"] = added;
  state.counters["events"] = static_cast<double>(read);
  if (!dentist) state.SkipWithError("the ordinary event was not read");
}

std::size_t size(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_CalendarNested(benchmark::State& state) { readTheDay(state, nested(size(state))); }
BENCHMARK(BM_CalendarNested)->Arg(150'000)->Arg(300'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarUnmatchedEnds(benchmark::State& state) { readTheDay(state, unmatchedEnds(size(state))); }
BENCHMARK(BM_CalendarUnmatchedEnds)->Arg(100'000)->Arg(200'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarExceptions(benchmark::State& state) { readTheDay(state, exceptions(size(state))); }
BENCHMARK(BM_CalendarExceptions)->Arg(1'000'000)->Arg(2'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarMinutelyZones(benchmark::State& state) {
  readTheDay(state, zonesUsed(size(state), "19700101T000000", "FREQ=MINUTELY"));
}
BENCHMARK(BM_CalendarMinutelyZones)->Arg(100)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarManyZones(benchmark::State& state) {
  readTheDay(state, zonesUsed(size(state), "16010101T020000", "FREQ=YEARLY;BYDAY=1SU;BYMONTH=11"));
}
BENCHMARK(BM_CalendarManyZones)->Arg(1'000)->Arg(2'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarJoined(benchmark::State& state) { readTheDay(state, joined(size(state))); }
BENCHMARK(BM_CalendarJoined)->Arg(10'000)->Arg(20'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CalendarWalk(benchmark::State& state) {
  constexpr std::size_t kOpen = ICalendarParts::kMaxComponentDepth - 2;
  const std::string text = kHead +
                           event("Ends", "DTSTART:20260402T100000Z\r\n" + repeated("BEGIN:X-N\r\n", kOpen) +
                                             repeated("END:X-NEVER\r\n", size(state)) +
                                             repeated("END:X-N\r\n", kOpen)) +
                           kTail;
  const ICalendarParts::Visitor ignoring = {.begins = [](std::size_t) {},
                                            .wants = [](std::string_view) { return false; },
                                            .part = [](std::size_t, std::string_view, std::string) {},
                                            .property = [](std::size_t, std::string_view) {},
                                            .tooLarge = [](std::size_t, std::string_view) {}};
  std::size_t steps = 0;
  for (auto _ : state) steps = ICalendarParts::walk(ICalendarParts::linesOf(std::string_view(text)), ignoring).steps;
  const auto lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  state.counters["steps_per_line"] = static_cast<double>(steps) / lines;
}
BENCHMARK(BM_CalendarWalk)->Arg(1'000'000)->Arg(2'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
