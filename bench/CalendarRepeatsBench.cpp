// What one day costs in a calendar of many repeating events: 10,000 or 100,000 events repeating
// daily since 2015, with COUNT=5000 or without an end (a 1.3 or 14 MB file, under the store's
// file limit), asked for one day of March 2026 as "what's on today" asks. Counters: the time of
// the first answer by a fresh store, reading the file included (first_ms; its aim is well under
// a second at 100,000), the next day's answer from the store's cache (next_day_ms), the events
// answered (found; the store's limit is 5,000), and the process's peak resident memory during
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

double millisecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

// Arguments: the number of events, and 1 for COUNT=5000 or 0 for no end.
void BM_CalendarDayOfManyRepeats(benchmark::State& state) {
  // One home for every size: a home's end takes its TMPDIR with it.
  static const bench::TemporaryHome home;
  const fs::path file = paths::xdgDataHome() / "evolution/calendar/system/calendar.ics";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      << dailyRepeats(static_cast<int>(state.range(0)), state.range(1) != 0);
  const DateInterval today{kToday, kToday + 24h};
  std::vector<double> first;
  std::vector<double> nextDay;
  double peak = 0;
  double added = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    const LibicalCalendarStore store;
    auto started = std::chrono::steady_clock::now();
    found = store.events(today, CalendarContext::kMaxEvents, {}).size();
    first.push_back(millisecondsSince(started));
    if (first.size() == 1) {  // later answers may reuse memory the first one freed
      peak = bench::statusMegabytes("VmHWM:");
      added = peak - before;
    }
    started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        store.events({today.end, today.end + 24h}, CalendarContext::kMaxEvents, {}));
    nextDay.push_back(millisecondsSince(started));
  }
  if (found == 0) state.SkipWithError("the day held no event");
  state.counters["first_ms"] = bench::percentile(first, 0.50);
  state.counters["next_day_ms"] = bench::percentile(nextDay, 0.50);
  state.counters["found"] = static_cast<double>(found);
  state.counters["peak_rss_mb"] = peak;
  state.counters["added_rss_mb"] = added;
}
BENCHMARK(BM_CalendarDayOfManyRepeats)
    ->ArgsProduct({{10'000, 100'000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
