#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/StoppableMutex.h"
#include "platform/CalendarStore.h"
#include "platform/linux/ICalendarFile.h"

namespace mivora {

// The calendars of this computer's calendar files, read with libical: each local calendar of
// Evolution ($XDG_DATA_HOME/evolution/calendar/*/calendar.ics) and every "*.ics" file below
// $XDG_DATA_HOME/Mivora/calendars and below the user's added folders, so a vdir folder (one
// event per file) is a calendar too. Only regular files are read, one event at a time, so that
// memory follows the events kept rather than the file's text; a file of more than 256 MiB is
// left out with a "too large" line in the failure log, and one that is not a whole iCalendar
// object in UTF-8 is left out and the rest read. What no calendar program writes (components
// nested past 64, an event past 100,000 lines, a zone changing faster than any place's; see
// ICalendarFile) is left out before libical reads it, with one line for the file. Parsed files are kept while their size and
// modification time stay the same.
//
// One read at a time runs, as libical's time zones are shared state; a read waits for the one
// before it only until its own deadline. Within a read, the files already kept are expanded
// first and the others read smallest first, so that a file slow to read costs a read that runs
// out of time that file's events, not those of the calendars read quickly.
//
// A calendar's title is its file's X-WR-CALNAME, else the vdir "displayname" file beside it,
// else the name of its folder.
class LibicalCalendarStore final : public CalendarStore {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;

  LibicalCalendarStore();

  using CalendarStore::events;
  bool hasReadableCalendar(const std::vector<std::filesystem::path>& extraFolders) const override;
  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>& extraFolders,
                                    const Reading& reading) const override;

 private:
  struct Parsed {
    bool checked = false;  // read at this size and modification time
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::shared_ptr<const ICalendarFile> file;  // null: the file could not be read
    std::string title;
  };

  // Each expects `mutex_` to be held.
  const Parsed& parsed(const std::filesystem::path& path) const;
  bool isKept(const std::filesystem::path& path) const;
  std::vector<std::size_t> readingOrder(const std::vector<std::filesystem::path>& files) const;
  void noteOutOfTime(const std::filesystem::path& file) const;

  mutable StoppableMutex mutex_;  // libical's time zones are shared state: one call at a time
  mutable std::map<std::filesystem::path, Parsed> cache_;  // guarded by mutex_
  mutable std::set<std::filesystem::path> toldOutOfTime_;  // guarded by mutex_
  mutable std::atomic<bool> toldWaiting_ = false;
};

}  // namespace mivora
