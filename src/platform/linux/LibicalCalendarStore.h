#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
// ICalendarFile) is left out before libical reads it, with one line for the file.
//
// The calendars are kept read, as a desktop's calendar service keeps them: a reader thread of
// the store's own reads every calendar file once it is first asked about, and again when its
// size or modification time changed, one file at a time, smallest first. Searches never read a
// file: they look at the files' sizes and times, ask the reader for those that changed, and
// answer from what is kept, a file that changed from its earlier read until the new one is
// ready. A file never read yet is told apart (`stillReading`) from one without events. Within
// an answer the kept files are gone through smallest first, so that a large file costs a search
// that runs out of time that file's events, not those of the small ones.
//
// A calendar's title is its file's X-WR-CALNAME, else the vdir "displayname" file beside it,
// else the name of its folder.
class LibicalCalendarStore final : public CalendarStore {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;

  // Tests only: called on the reader thread before each file is read.
  struct Hooks {
    std::function<void(const std::filesystem::path&)> beforeRead;
  };

  // A file's size and modification time, which tell that it changed.
  struct Stamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  LibicalCalendarStore();
  explicit LibicalCalendarStore(Hooks hooks);
  // Stops the reader within a line of the file it reads.
  ~LibicalCalendarStore() override;

  using CalendarStore::events;
  bool hasReadableCalendar(const std::vector<std::filesystem::path>& extraFolders) const override;
  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>& extraFolders,
                                    const Reading& reading) const override;
  bool stillReading(const std::vector<std::filesystem::path>& extraFolders) const override;
  void readAhead(const std::vector<std::filesystem::path>& extraFolders) const override;
  bool waitUntilRead(const std::vector<std::filesystem::path>& extraFolders,
                     Reading::Deadline deadline, std::stop_token stop = {}) const override;
  std::shared_ptr<void> listen(std::function<void()> heard) const override;

 private:
  struct Kept {
    Stamp stamp;
    std::shared_ptr<const ICalendarFile> file;  // null: the file could not be read
    std::string title;
  };
  // The calendar files there as they are now, each with its stamp (none when it cannot be
  // looked at), and which of them have never been read.
  struct Survey {
    std::vector<std::filesystem::path> files;
    std::vector<std::optional<Stamp>> stamps;
    std::size_t unread = 0;
  };

  // Looks at the files there, drops what is kept of files gone, and has the reader read those
  // not kept at their stamp.
  Survey survey(const std::vector<std::filesystem::path>& extraFolders) const;
  void readLoop(std::stop_token stop) const;
  // The next file to read, smallest first; none once stopped.
  std::optional<std::filesystem::path> nextToRead(std::stop_token stop) const;
  Kept read(const std::filesystem::path& path, const Stamp& stamp, std::stop_token stop) const;
  void tellListeners() const;
  void noteOutOfTime(const std::filesystem::path& file) const;

  Hooks hooks_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;  // a file to read, a read ended, or a stop
  mutable std::map<std::filesystem::path, Kept> kept_;           // guarded by mutex_
  mutable std::map<std::filesystem::path, Stamp> toRead_;        // guarded by mutex_
  // The file the reader reads, at the stamp it was asked for.
  mutable std::optional<std::pair<std::filesystem::path, Stamp>> reading_;  // guarded by mutex_
  mutable std::vector<std::weak_ptr<std::function<void()>>> listeners_;  // guarded by mutex_
  mutable std::set<std::filesystem::path> toldOutOfTime_;        // guarded by mutex_
  mutable std::once_flag readerStarted_;
  mutable std::jthread reader_;

  // A kept file keeps the expansions of its repeating events: one answer at a time.
  mutable StoppableMutex answering_;
  mutable std::atomic<bool> toldWaiting_ = false;
};

}  // namespace mivora
