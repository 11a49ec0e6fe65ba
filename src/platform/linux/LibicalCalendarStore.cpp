#include "platform/linux/LibicalCalendarStore.h"

#include <libical/ical.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/Paths.h"
#include "platform/linux/ICalendarFile.h"
#include "platform/linux/NearestOccurrences.h"

namespace mivora {

namespace fs = std::filesystem;

namespace {

// How finely the window around an instant is narrowed for a file busier than the room.
constexpr double kNarrowestStepSeconds = 60;

// The part of the range within `reach` seconds of the instant. In seconds: a range may reach
// from the clock's first instant, past what a difference of two instants holds.
DateInterval windowAround(DateInterval range, Date instant, double reach) {
  const double at = secondsSince1970(instant);
  return DateInterval{
      at - reach <= secondsSince1970(range.start) ? range.start : dateFromSecondsSince1970(at - reach),
      at + reach >= secondsSince1970(range.end) ? range.end : dateFromSecondsSince1970(at + reach)};
}

// The occurrences of a kept file in the range nearest to `instant`, at most `limit`: all of them
// when fewer; else those of the widest window around the instant that holds fewer than the
// limit, found by halving its reach (each step one read of at most the limit).
std::vector<CalendarEvent> nearestOf(const KeptCalendars::Kept& file, DateInterval range,
                                     Date instant, std::size_t limit,
                                     const CalendarStore::Reading& reading) {
  std::vector<CalendarEvent> all;
  if (range.end < range.start) return all;  // nothing of the range lies near enough
  file.file->appendOccurrences(range, limit, file.title, all, reading);
  if (all.size() < limit || reading.isOver()) return all;
  const auto occurrencesWithin = [&](double reach) {
    std::vector<CalendarEvent> within;
    const DateInterval window = windowAround(range, instant, reach);
    if (window.start <= window.end) {
      file.file->appendOccurrences(window, limit, file.title, within, reading);
    }
    return within;
  };
  const double at = secondsSince1970(instant);
  double fewer = 0;  // a reach holding fewer, or 0
  double enough = std::max(at - secondsSince1970(range.start),
                           secondsSince1970(range.end) - at);  // a reach holding the limit
  std::optional<std::vector<CalendarEvent>> nearest;  // those within `fewer`, once read
  while (enough - fewer > kNarrowestStepSeconds && !reading.isOver()) {
    const double reach = fewer + (enough - fewer) / 2;
    std::vector<CalendarEvent> within = occurrencesWithin(reach);
    if (within.size() < limit) {
      fewer = reach;
      nearest = std::move(within);
    } else {
      enough = reach;
    }
  }
  return nearest ? std::move(*nearest) : occurrencesWithin(fewer);
}

}  // namespace

LibicalCalendarStore::LibicalCalendarStore() : LibicalCalendarStore(Hooks{}) {}

LibicalCalendarStore::LibicalCalendarStore(Hooks hooks) : hooks_(std::move(hooks)) {
  icalerror_set_errors_are_fatal(0);
}

LibicalCalendarStore::~LibicalCalendarStore() {
  std::lock_guard lock(watchMutex_);
  readers_.clear();
  retired_.clear();
}

LibicalCalendarStore::Readers LibicalCalendarStore::watch(
    const std::vector<fs::path>& extraFolders) const {
  noteFoldersLeftOut(extraFolders);
  CalendarFolders folders = CalendarFolders::of(
      extraFolders, [this](const fs::path& folder) { return realFolders_.of(folder); });
  std::lock_guard lock(watchMutex_);
  if (folders_ == folders) return readers_;
  // The reads kept stay: a file still there whose stamp is unchanged is not read again. The
  // readers go without a wait: one may be held in a read of storage that stopped answering.
  std::erase_if(retired_, [](const auto& reader) { return reader->hasEnded(); });
  for (auto& reader : readers_) {
    reader->stop();
    retired_.push_back(std::move(reader));
  }
  readers_.clear();
  if (kept_.forgetUnless([&](const fs::path& file) {
        for (std::size_t index = 0; index < folders.folders().size(); ++index) {
          if (folders.holdsCalendarFile(index, file)) return true;
        }
        return false;
      })) {
    kept_.tellListeners();
  }
  for (std::size_t index = 0; index < folders.folders().size(); ++index) {
    readers_.push_back(std::make_shared<CalendarFolderReader>(folders, index, kept_, hooks_));
  }
  folders_ = std::move(folders);
  return readers_;
}

bool LibicalCalendarStore::allListed(const Readers& readers) {
  return std::all_of(readers.begin(), readers.end(),
                     [](const auto& reader) { return reader->hasListed(); });
}

bool LibicalCalendarStore::anyPending(const Readers& readers) {
  return std::any_of(readers.begin(), readers.end(),
                     [](const auto& reader) { return reader->pending(); });
}

// A folder not listed yet may hold calendars: access is not denied before it is known. Only
// while no calendar is known at all, the folders' first listing is waited for, a little: a
// folder that lists slowly is then taken to hold calendars.
bool LibicalCalendarStore::hasReadableCalendar(const std::vector<fs::path>& extraFolders) const {
  const Readers readers = watch(extraFolders);
  if (kept_.anyReadable()) return true;
  kept_.waitUntil([&] { return allListed(readers); }, Clock::now() + kFirstListingWait, {});
  return !allListed(readers) || anyPending(readers) || kept_.anyReadable();
}

bool LibicalCalendarStore::stillReading(const std::vector<fs::path>& extraFolders) const {
  const Readers readers = watch(extraFolders);
  return !allListed(readers) || anyPending(readers) || kept_.unread() > 0;
}

void LibicalCalendarStore::readAhead(const std::vector<fs::path>& extraFolders) const {
  watch(extraFolders);
}

bool LibicalCalendarStore::waitUntilRead(const std::vector<fs::path>& extraFolders,
                                         Reading::Deadline deadline, std::stop_token stop) const {
  const Readers readers = watch(extraFolders);
  std::vector<std::uint64_t> tickets;
  tickets.reserve(readers.size());
  for (const auto& reader : readers) tickets.push_back(reader->askToList());
  return kept_.waitUntil(
      [&] {
        for (std::size_t index = 0; index < readers.size(); ++index) {
          if (!readers[index]->settledSince(tickets[index])) return false;
        }
        return true;
      },
      deadline, stop);
}

std::shared_ptr<void> LibicalCalendarStore::listen(std::function<void()> heard) const {
  return kept_.listen(std::move(heard));
}

std::vector<CalendarEvent> LibicalCalendarStore::events(DateInterval range, std::size_t limit,
                                                        const std::vector<fs::path>& extraFolders,
                                                        const Reading& reading) const {
  // Without a deadline the answer is the calendars' as they are now, read first.
  if (reading.deadline == Reading::Deadline::max()) {
    waitUntilRead(extraFolders, reading.deadline, reading.stop);
  }
  watch(extraFolders);
  if (!answering_.lockUntil(reading.stop, reading.deadline)) {
    if (!reading.stop.stop_requested() && !toldWaiting_.exchange(true)) {
      FailureReport::shared().note(
          "calendar", "the calendars were still being read for an earlier search when a later "
                      "one ran out of time waiting; it was answered without calendar events");
    }
    return {};
  }
  std::lock_guard answering(answering_, std::adopt_lock);
  // The reader replaces a file's read whole, never changes it.
  const std::shared_ptr<const KeptCalendars::Answerable> kept = kept_.answerable();
  std::optional<std::vector<std::size_t>> meeting;
  if (!reading.needs.empty()) meeting = kept_.placesMeeting(*kept, reading.needs);
  const auto& files = kept->files;
  const std::vector<std::size_t>& order = meeting ? *meeting : kept->bySize;
  if (reading.nearestTo) return nearestEvents(*kept, order, range, limit, reading);
  // Each file first gets its share of the room, then the room left goes to the files in order,
  // as a file shares its room among its events: one busy calendar never hides another. Files
  // are gone through smallest first, and their events answered in the files' order.
  const std::size_t share =
      std::max<std::size_t>(1, limit / std::max<std::size_t>(1, kept->known));
  std::vector<std::vector<CalendarEvent>> parts(files.size());
  std::size_t total = 0;
  std::optional<std::size_t> last;  // the file gone through last, which a read out of time names
  for (const std::size_t index : order) {
    if (total >= limit || reading.isOver()) break;
    last = index;
    const KeptCalendars::Kept& file = *files[index];
    file.file->appendOccurrences(range, std::min(share, limit - total), file.title, parts[index],
                                 reading);
    total += parts[index].size();
  }
  for (const std::size_t index : order) {
    if (total >= limit || reading.isOver()) break;
    if (parts[index].size() < share) continue;  // the file had no more
    last = index;
    const KeptCalendars::Kept& file = *files[index];
    std::vector<CalendarEvent> more;
    file.file->appendOccurrences(range, parts[index].size() + (limit - total), file.title, more,
                                 reading);
    if (more.size() <= parts[index].size()) continue;
    total += more.size() - parts[index].size();
    parts[index] = std::move(more);
  }
  if (last && reading.isOver() && !reading.stop.stop_requested()) noteOutOfTime(files[*last]->path);

  std::vector<CalendarEvent> found;
  found.reserve(total);
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(found));
  return found;
}

// Every file is gone through (smallest first, so that a search out of time has the small ones'
// events), each giving its occurrences nearest to the instant; of all of them the nearest keep
// the room.
std::vector<CalendarEvent> LibicalCalendarStore::nearestEvents(
    const KeptCalendars::Answerable& kept, const std::vector<std::size_t>& order,
    DateInterval range, std::size_t limit, const Reading& reading) const {
  const Date instant = *reading.nearestTo;
  NearestOccurrences nearest(instant, limit);
  std::optional<std::size_t> last;  // the file gone through last, which a read out of time names
  for (const std::size_t index : order) {
    if (reading.isOver()) break;
    last = index;
    // Once the room is full, only what lies nearer than the farthest kept is looked at.
    const std::optional<Date::duration> reach = nearest.reach();
    const DateInterval within =
        reach ? windowAround(range, instant, std::chrono::duration<double>(*reach).count())
              : range;
    nearest.add(nearestOf(*kept.files[index], within, instant, limit, reading));
  }
  if (last && reading.isOver() && !reading.stop.stop_requested()) {
    noteOutOfTime(kept.files[*last]->path);
  }
  return std::move(nearest).take();
}

void LibicalCalendarStore::noteFoldersLeftOut(const std::vector<fs::path>& extraFolders) const {
  for (const auto& folder : extraFolders) {
    if (paths::folderFromSetting(folder.native())) continue;
    {
      std::lock_guard lock(toldMutex_);
      if (!toldLeftOut_.insert(folder).second) continue;
    }
    FailureReport::shared().note(
        "calendar", "the calendar folder \"" + folder.string() +
                        "\" of the settings is not read: it is no full path (one that begins "
                        "with / or ~/), so it names no certain folder");
  }
}

void LibicalCalendarStore::noteOutOfTime(const fs::path& file) const {
  {
    std::lock_guard lock(toldMutex_);
    if (!toldOutOfTime_.insert(file).second) return;
  }
  FailureReport::shared().note(
      "calendar", "a search ran out of time for the calendars while " + file.string() +
                      " was read; it was answered with the events read by then");
}

}  // namespace mivora
