// What a sync folder of one-event calendar files costs the program at rest. For folders of
// 5,000, 20,000 and 40,000 one-event files written as sync tools write them (each with its time
// zone, a long UID, stamps, a location and a line of notes): the resident memory the kept
// calendars add once read and the store is idle (rest_mb, and per event rest_kb_per_event),
// and what is still added once the files are removed and the store has seen it (removed_mb);
// and of the first, the heap the kept calendars hold (heap_mb), the rest being free heap not
// given back and libraries' own.
// The store is the one the launcher keeps; it lives in this process, in a temporary home.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "PeakMemory.h"
#include "TemporaryHome.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
    "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// A one-event file as a sync tool writes it from an online calendar.
std::string syncedEvent(int n) {
  char uid[64];
  std::snprintf(uid, sizeof uid, "%08x-4b1c-4e2a-9d3f-%012d@sync.example.org", n * 2654435761u, n);
  char start[32];
  std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000", 1 + n % 12, 1 + n % 28, 8 + n % 10);
  char end[32];
  std::snprintf(end, sizeof end, "2026%02d%02dT%02d3000", 1 + n % 12, 1 + n % 28, 8 + n % 10);
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Sync Example//Calendar 2.1//EN\r\n" +
         kBerlin + "BEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20260101T080000Z\r\nCREATED:20251201T080000Z\r\n"
         "LAST-MODIFIED:20251202T080000Z\r\nSEQUENCE:1\r\nSTATUS:CONFIRMED\r\nTRANSP:OPAQUE\r\n"
         "SUMMARY:Project sync " + std::to_string(n) + "\r\nLOCATION:Room " +
         std::to_string(n % 40) + ", Main building\r\nDESCRIPTION:Weekly status of the project " +
         std::to_string(n % 300) + "\\, notes in the shared folder.\r\nDTSTART;TZID=Europe/Berlin:" +
         start + "\r\nDTEND;TZID=Europe/Berlin:" + end + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

double residentMegabytes() { return bench::statusMegabytes("VmRSS:"); }

void BM_CalendarMemoryAtRest(benchmark::State& state) {
  static const bench::TemporaryHome home;
  const int files = static_cast<int>(state.range(0));
  const fs::path folder = home.root() / ("synced-" + std::to_string(files));
  for (int n = 0; n < files; ++n) {
    std::ofstream(folder / ("event-" + std::to_string(n) + ".ics"), std::ios::binary)
        << (n == 0 ? (fs::create_directories(folder), syncedEvent(n)) : syncedEvent(n));
  }
  for (auto _ : state) {
    const double before = residentMegabytes();
    const double heapBefore = static_cast<double>(mallinfo2().uordblks) / (1 << 20);
    const auto store = std::make_unique<const LibicalCalendarStore>();
    if (!store->waitUntilRead({folder}, Clock::now() + 10min)) state.SkipWithError("not read");
    std::this_thread::sleep_for(2s);  // at rest: the readers have nothing left to do
    const double rest = residentMegabytes() - before;
    state.counters["heap_mb"] = static_cast<double>(mallinfo2().uordblks) / (1 << 20) - heapBefore;
    fs::remove_all(folder);
    if (!store->waitUntilRead({folder}, Clock::now() + 10min)) state.SkipWithError("not seen");
    std::this_thread::sleep_for(2s);
    state.counters["rest_mb"] = rest;
    state.counters["rest_kb_per_event"] = rest * 1024.0 / files;
    state.counters["removed_mb"] = residentMegabytes() - before;
  }
}
BENCHMARK(BM_CalendarMemoryAtRest)->Arg(5000)->Arg(20000)->Arg(40000)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
