#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CalendarStore.h"
#include "platform/linux/CalendarFileStamp.h"
#include "platform/linux/CalendarFolders.h"
#include "platform/linux/CalendarWordIndex.h"

namespace mivora {

class ICalendarFile;

// The calendar files known to be there and the read kept of each, which searches answer from:
// the folder readers note what they find and keep what they read; a search takes the kept
// reads as they are (`answerable`), never looking at a file. A file never read yet is told
// apart from one without events (`unread`). Any thread.
class KeptCalendars {
 public:
  struct Kept {
    std::filesystem::path path;  // set when it is kept
    CalendarFileStamp stamp;
    std::shared_ptr<const ICalendarFile> file;  // null: no events could be read
    std::string title;
    bool unreadable = false;  // this user may not read the file
    bool tooLarge = false;    // past the size a calendar is read to
  };
  // The kept reads an answer goes through, smallest file first. A read is shared with the
  // store, never copied.
  struct Answerable {
    std::uint64_t generation = 0;
    std::vector<std::shared_ptr<const Kept>> files;  // in the files' order
    std::vector<std::size_t> bySize;  // places in `files`, smallest file first
    std::vector<std::size_t> rank;    // per place in `files`, its place in `bySize`
    std::unordered_map<std::uint32_t, std::size_t> placeOf;  // known file's id → place in `files`
    std::vector<std::uint32_t> ids;   // the ids of `files`
    std::size_t known = 0;  // the calendar files there, read or not
  };
  // What is kept of a file's last read.
  struct LastRead {
    CalendarFileStamp stamp;
    bool hasEvents = false;
  };

  // Notes a calendar file found there.
  void know(const std::filesystem::path& file);
  std::optional<LastRead> lastRead(const std::filesystem::path& file) const;
  // Keeps a read unless a file with events came out cut short, or changed while it was read;
  // whether what is answered changed.
  bool keep(const std::filesystem::path& file, Kept fresh, bool changedDuringRead);
  // Forgets a file gone; whether what is answered changed.
  bool forget(const std::filesystem::path& file);
  // Forgets every file `keeps` does not keep; whether what is answered changed.
  bool forgetUnless(const std::function<bool(const std::filesystem::path&)>& keeps);
  // The known files at or below the folder.
  std::vector<std::filesystem::path> knownBelow(const std::filesystem::path& folder) const;

  std::size_t unread() const;
  // Whether a known file was not found unreadable by its last read (or is not read yet).
  bool anyReadable() const;

  std::shared_ptr<const Answerable> answerable() const;
  // The places of the kept files whose words (and calendar title) meet each need, smallest
  // file first.
  std::vector<std::size_t> placesMeeting(const Answerable& kept,
                                         const std::vector<CalendarStore::Reading::WordNeed>& needs) const;

  std::shared_ptr<void> listen(std::function<void()> heard) const;
  void tellListeners() const;

  // The folder readers' progress: `settled` is asked again each time one says it moved on.
  void moved() const;
  bool waitUntil(const std::function<bool()>& settled, CalendarStore::Reading::Deadline deadline,
                 std::stop_token stop) const;

 private:
  struct Known {
    std::shared_ptr<const Kept> kept;  // none until its first read ends
    std::uint32_t id = 0;
  };

  // Under mutex_: a change of what is answered; the answer made before goes once unused.
  void changed();

  mutable std::mutex mutex_;
  mutable std::condition_variable_any moved_;
  std::map<std::filesystem::path, Known> known_;  // guarded by mutex_
  std::size_t unread_ = 0;                         // guarded by mutex_
  std::uint32_t nextId_ = 0;                       // guarded by mutex_
  std::vector<std::uint32_t> freeIds_;             // guarded by mutex_; ids of files gone
  CalendarWordIndex words_;                        // guarded by mutex_
  std::uint64_t generation_ = 0;  // guarded by mutex_; counts changes of the answer
  mutable std::shared_ptr<const Answerable> answerable_;  // guarded by mutex_
  mutable std::vector<std::weak_ptr<std::function<void()>>> listeners_;  // guarded by mutex_
};

}  // namespace mivora
