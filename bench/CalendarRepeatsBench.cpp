// What one day costs in a calendar of many repeating events: 10,000 or 100,000 events repeating
// daily since 2015, with COUNT=5000 or without an end (a 1.3 or 14 MB file, under the store's
// file limit), asked for one day of March 2026 as "what's on today" asks; and 100,000 weekday
// meetings, every weekday since days of 2010 or each Tuesday and Thursday since Thursdays of
// 2012, with COUNT=100000 or without an end (16 to 17 MB), asked for a Tuesday. Counters: the
// time of the first answer by a fresh store, reading the file included (first_ms), the next
// day and the same weekday a week later from the store that read it (next_day_ms and
// week_later_ms: the rules' work once the file is read; their aim is well under a second at
// 100,000; a day asked again would be answered from the occurrences kept), the events answered (found; the store's limit is 5,000), and the process's peak resident memory during
// the first answer (peak_rss_mb, the peak reset before it) with what the answer added to the
// memory held before it (added_rss_mb). One answer each: the first read is what is measured.
// Everything lives in a temporary home.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "Percentile.h"
#include "TemporaryHome.h"
#include "core/sources/CalendarContext.h"
#include "platform/Paths.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Date kToday = Date(std::chrono::seconds(1'773'619'200));  // 2026-03-16T00:00Z
constexpr auto kWeek = std::chrono::hours(7 * 24);

// Events repeating daily since 2015, at times spread over the morning.
std::string dailyRepeats(int events, bool withCount) {
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Routines\r\n";
  const std::string rule = withCount ? "RRULE:FREQ=DAILY;COUNT=5000\r\n" : "RRULE:FREQ=DAILY\r\n";
  for (int n = 0; n < events; ++n) {
    const int month = 1 + n % 12;
    const int day = 1 + n % 28;
    const int minute = (n % 4) * 15;
    char times[96];
    std::snprintf(times, sizeof times, "DTSTART:2015%02d%02dT%02d%02d00Z\r\nDTEND:2015%02d%02dT%02d%02d00Z\r\n",
                  month, day, 8 + n % 10, minute, month, day, 9 + n % 10, minute);
    text += "BEGIN:VEVENT\r\nUID:many-" + std::to_string(n) + "\r\n" + times + "SUMMARY:Routine " +
            std::to_string(n) + "\r\n" + rule + "END:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

enum class WeekdayRule { mondayToFriday, tuesdayAndThursday };

// Meetings every weekday from the days of 2010 (weekend days among them), or each Tuesday and
// Thursday from the Thursdays of 2012, at times spread over the day.
std::string weekdayRepeats(int events, WeekdayRule weekdays, bool withCount) {
  using namespace std::chrono;
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Meetings\r\n";
  const bool daily = weekdays == WeekdayRule::mondayToFriday;
  const std::string rule = std::string("RRULE:") +
                           (daily ? "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" : "FREQ=WEEKLY;BYDAY=TU,TH") +
                           (withCount ? ";COUNT=100000" : "") + "\r\n";
  for (int n = 0; n < events; ++n) {
    const year_month_day first{daily ? sys_days{2010y / 1 / 1} + days{n % 365}
                                     : sys_days{2012y / 1 / 5} + weeks{n % 52}};
    const int hour = 8 + n % 10;
    const int minute = (n % 4) * 15;
    char times[96];
    std::snprintf(times, sizeof times,
                  "DTSTART:%04d%02u%02uT%02d%02d00Z\r\nDTEND:%04d%02u%02uT%02d%02d00Z\r\n",
                  static_cast<int>(first.year()), static_cast<unsigned>(first.month()),
                  static_cast<unsigned>(first.day()), hour, minute, static_cast<int>(first.year()),
                  static_cast<unsigned>(first.month()), static_cast<unsigned>(first.day()), hour + 1,
                  minute);
    text += "BEGIN:VEVENT\r\nUID:meeting-" + std::to_string(n) + "\r\n" + times +
            "SUMMARY:Meeting " + std::to_string(n) + "\r\n" + rule + "END:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

double millisecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

// Writes the calendar, then asks a fresh store for `day`, and the same store for the day after
// and for the same weekday a week later.
void measureDayOf(benchmark::State& state, const std::string& calendar, Date day) {
  // One home for every calendar: a home's end takes its TMPDIR with it.
  static const bench::TemporaryHome home;
  const fs::path file = paths::xdgDataHome() / "evolution/calendar/system/calendar.ics";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << calendar;
  const DateInterval asked{day, day + 24h};
  std::vector<double> first;
  std::vector<double> weekLater;
  std::vector<double> nextDay;
  double peak = 0;
  double added = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    const LibicalCalendarStore store;
    auto started = std::chrono::steady_clock::now();
    found = store.events(asked, CalendarContext::kMaxEvents, {}).size();
    first.push_back(millisecondsSince(started));
    if (first.size() == 1) {  // later answers may reuse memory the first one freed
      peak = bench::statusMegabytes("VmHWM:");
      added = peak - before;
    }
    started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        store.events({asked.end, asked.end + 24h}, CalendarContext::kMaxEvents, {}));
    nextDay.push_back(millisecondsSince(started));
    started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(store.events({asked.start + kWeek, asked.end + kWeek},
                                          CalendarContext::kMaxEvents, {}));
    weekLater.push_back(millisecondsSince(started));
  }
  if (found == 0) state.SkipWithError("the day held no event");
  state.counters["first_ms"] = bench::percentile(first, 0.50);
  state.counters["next_day_ms"] = bench::percentile(nextDay, 0.50);
  state.counters["week_later_ms"] = bench::percentile(weekLater, 0.50);
  state.counters["found"] = static_cast<double>(found);
  state.counters["peak_rss_mb"] = peak;
  state.counters["added_rss_mb"] = added;
}

// Arguments: the number of events, and 1 for COUNT=5000 or 0 for no end.
void BM_CalendarDayOfManyRepeats(benchmark::State& state) {
  measureDayOf(state, dailyRepeats(static_cast<int>(state.range(0)), state.range(1) != 0), kToday);
}
BENCHMARK(BM_CalendarDayOfManyRepeats)
    ->ArgsProduct({{10'000, 100'000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: 0 for every weekday or 1 for Tuesdays and Thursdays, and 1 for COUNT=100000 or 0
// for no end; 100,000 events each, asked for a Tuesday. The next day, a Wednesday, holds no
// meeting of Tuesdays and Thursdays, so every event's rule is worked out for it.
void BM_CalendarDayOfManyWeekdayRepeats(benchmark::State& state) {
  constexpr int kEvents = 100'000;
  const auto weekdays =
      state.range(0) == 0 ? WeekdayRule::mondayToFriday : WeekdayRule::tuesdayAndThursday;
  measureDayOf(state, weekdayRepeats(kEvents, weekdays, state.range(1) != 0), kToday + 24h);
}
BENCHMARK(BM_CalendarDayOfManyWeekdayRepeats)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
