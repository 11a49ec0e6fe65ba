#pragma once

#include <atomic>
#include <chrono>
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
#include <string_view>
#include <thread>
#include <unordered_map>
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
// The calendars are kept read, as a desktop's calendar service keeps them. Once first asked
// about, the store lists the calendar folders once and watches them (inotify); a reader thread
// of its own reads every file once, smallest first, and again each time the watch sees it
// change. Searches never list, look at or read a file: they answer from what is kept, a file
// that changed from its earlier read until the new one is ready. A changed file that had events
// is read again once it has been left alone for `kSettleTime`, and a read that finds it cut
// short or not a calendar (a program writing it in place) keeps the earlier read; a file
// removed, or written whole without events, loses its events at once. A file never read yet is
// told apart (`stillReading`) from one without events. Within an answer the kept files are gone
// through smallest first, so that a large file costs a search that runs out of time that file's
// events, not those of the small ones.
//
// A calendar's title is its file's X-WR-CALNAME, else the vdir "displayname" file beside it,
// else the name of its folder.
class LibicalCalendarStore final : public CalendarStore {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;
  // How long a changed calendar must be left alone before it is read again.
  static constexpr std::chrono::milliseconds kSettleTime{400};
  // How often the watch looks whether a calendar folder missing so far was made.
  static constexpr std::chrono::milliseconds kMissingFolderLook{2000};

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
  // Stops the watch, and the reader within a line of the file it reads.
  ~LibicalCalendarStore() override;

  using CalendarStore::events;
  bool hasReadableCalendar(const std::vector<std::filesystem::path>& extraFolders) const override;
  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>& extraFolders,
                                    const Reading& reading) const override;
  bool stillReading(const std::vector<std::filesystem::path>& extraFolders) const override;
  void readAhead(const std::vector<std::filesystem::path>& extraFolders) const override;
  // Lists the calendar files first, so that it waits for the calendars as they are now.
  bool waitUntilRead(const std::vector<std::filesystem::path>& extraFolders,
                     Reading::Deadline deadline, std::stop_token stop = {}) const override;
  std::shared_ptr<void> listen(std::function<void()> heard) const override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Kept {
    Stamp stamp;
    std::shared_ptr<const ICalendarFile> file;  // null: the file could not be read
    std::string title;
  };
  // A calendar file known to be there.
  struct Known {
    std::optional<Kept> kept;  // none until its first read ends
    bool queued = false;       // waits in firstReads_ or rereads_
    Stamp queuedAt;            // the stamp it waits at
    Clock::time_point due;     // a read again waits until then
    std::uint32_t id = 0;      // names it in filesByInitial_
  };
  // The kept reads an answer goes through, smallest file first.
  struct Answerable {
    std::uint64_t generation = 0;
    std::vector<std::pair<std::filesystem::path, Kept>> files;  // in the files' order
    std::vector<std::size_t> bySize;  // places in `files`, smallest file first
    std::vector<std::size_t> rank;    // per place in `files`, its place in `bySize`
    std::unordered_map<std::uint32_t, std::size_t> placeOf;  // known file's id → place in `files`
    std::size_t known = 0;  // the calendar files there, read or not
  };
  class Watch;

  // Lists and watches the calendar folders for these added folders, unless they are watched
  // already; the calendar folders of a call with other added folders replace them.
  void watch(const std::vector<std::filesystem::path>& extraFolders) const;
  // Lists the files below `roots`: forgets those gone and has the reader read those changed.
  void relist(const std::vector<std::filesystem::path>& roots) const;
  // What the watch saw at `path` (a calendar file, or a folder whose files may have gone).
  void lookAt(const std::filesystem::path& path,
              const std::vector<std::filesystem::path>& roots) const;
  // Notes the calendar file as it is now (none: gone); whether what is answered changed.
  bool noteFile(const std::filesystem::path& file, const std::optional<Stamp>& stamp) const;
  // Under mutex_: has the reader read the file at `stamp`, or no longer.
  void enqueue(const std::filesystem::path& file, Known& known, const Stamp& stamp) const;
  void dequeue(const std::filesystem::path& file, Known& known) const;
  bool anyKnownReadable() const;
  std::shared_ptr<const Answerable> answerable() const;  // under mutex_
  // The places of the kept files whose words (and calendar title) meet each need, smallest
  // file first; under mutex_.
  std::vector<std::size_t> placesMeeting(const Answerable& kept,
                                         const std::vector<Reading::WordNeed>& needs) const;
  // Whether a word of the kept file's events or of its calendar's title meets the need.
  static bool meets(const Kept& kept, const Reading::WordNeed& need);
  // The first character of a word, in UTF-8.
  static std::string initialOf(std::string_view word);
  // Adds the first characters of a kept read's words to filesByInitial_, or takes them away;
  // under mutex_.
  void indexWords(std::uint32_t id, const Kept& kept, bool add) const;

  void readLoop(std::stop_token stop) const;
  // The next file to read: a changed one left alone long enough, else the smallest unread
  // one; none once stopped.
  std::optional<std::pair<std::filesystem::path, Stamp>> nextToRead(std::stop_token stop) const;
  // Keeps a read unless a file with events came out cut short; whether the answer changed.
  bool keep(const std::filesystem::path& file, Kept fresh) const;
  Kept read(const std::filesystem::path& path, const Stamp& stamp, std::stop_token stop) const;
  void tellListeners() const;
  void noteOutOfTime(const std::filesystem::path& file) const;

  Hooks hooks_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;  // a file to read, a read ended, or a stop
  mutable std::map<std::filesystem::path, Known> known_;  // guarded by mutex_
  mutable std::size_t unread_ = 0;                         // guarded by mutex_
  mutable std::uint32_t nextId_ = 0;                        // guarded by mutex_
  // The first character of each word of the kept calendars' events and titles, with the files
  // that hold such a word: a request goes through only the files that may hold its words.
  mutable std::map<std::string, std::set<std::uint32_t>, std::less<>> filesByInitial_;  // mutex_
  // Unread files by size, smallest first; changed files by when they may be read again.
  mutable std::set<std::pair<std::uintmax_t, std::filesystem::path>> firstReads_;  // mutex_
  mutable std::set<std::pair<Clock::time_point, std::filesystem::path>> rereads_;  // mutex_
  // The file the reader reads, at the stamp it was asked for.
  mutable std::optional<std::pair<std::filesystem::path, Stamp>> reading_;  // guarded by mutex_
  mutable std::uint64_t generation_ = 0;  // guarded by mutex_; counts changes of the answer
  mutable std::shared_ptr<const Answerable> answerable_;  // guarded by mutex_
  mutable std::vector<std::weak_ptr<std::function<void()>>> listeners_;  // guarded by mutex_
  mutable std::set<std::filesystem::path> toldOutOfTime_;        // guarded by mutex_
  mutable std::once_flag readerStarted_;
  mutable std::jthread reader_;

  mutable std::mutex watchMutex_;
  mutable std::unique_ptr<Watch> watch_;  // guarded by watchMutex_

  // A kept file keeps the expansions of its repeating events: one answer at a time.
  mutable StoppableMutex answering_;
  mutable std::atomic<bool> toldWaiting_ = false;
};

}  // namespace mivora
