// Calendar files: with the first byte even, the rest is one ".ics" file parsed and expanded
// into occurrences over a few ranges; odd, the rest is a vdir folder, its files split at NUL
// bytes (the last one the folder's "displayname"), read as the calendar store reads an added
// folder.
#include "FuzzSupport.h"
#include "platform/linux/ICalendarFile.h"
#include "platform/linux/LibicalCalendarStore.h"

namespace {

using namespace mivora;
using namespace std::chrono_literals;

// Near the fixed now, a year either side, and all the clock holds.
std::vector<DateInterval> ranges() {
  const Date now = fuzz::fixedNow();
  return {{now - 24h, now + 24h * 14}, {now - 24h * 366, now + 24h * 366},
          {Date::min(), Date::max()}};
}

void expandFile(std::string_view text) {
  const auto file = ICalendarFile::parse(text);
  if (!file) return;
  for (const DateInterval& range : ranges()) {
    std::vector<CalendarEvent> events;
    file->appendOccurrences(range, 500, "Fuzz", events);
  }
}

void readFolder(std::string_view bytes) {
  const auto folder = fuzz::freshInputFolder() / "calendar";
  const std::vector<std::string> pieces = [bytes] {
    std::vector<std::string> split;
    for (std::size_t start = 0; start <= bytes.size();) {
      const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
      split.emplace_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return split;
  }();
  for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
    fuzz::writeFile(folder / ("event-" + std::to_string(index) + ".ics"), pieces[index]);
  }
  fuzz::writeFile(folder / "displayname", pieces.back());
  LibicalCalendarStore store;  // a fresh store: nothing cached from the last input
  (void)store.hasReadableCalendar({folder});
  for (const DateInterval& range : ranges()) (void)store.events(range, 500, {folder});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::textOf(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    expandFile(rest);
  } else {
    readFolder(rest);
  }
  return 0;
}
