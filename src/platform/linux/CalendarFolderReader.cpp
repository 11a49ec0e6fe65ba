#include "platform/linux/CalendarFolderReader.h"

#include <malloc.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/UserStorage.h"
#include "platform/linux/ICalendarFile.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDisplayNameBytes = 4096;
constexpr std::size_t kTrimAfterBytes = std::size_t{16} << 20;

std::string calendarTitleOf(const fs::path& file, const ICalendarFile& calendar) {
  if (calendar.calendarName()) return *calendar.calendarName();
  const fs::path folder = file.parent_path();
  if (const auto name =
          UserStorage::shared()->read((folder / "displayname").string(), kMaxDisplayNameBytes).value) {
    const std::string firstLine = name->substr(0, name->find('\n'));
    const auto end = firstLine.find_last_not_of(" \t\r");
    if (end != std::string::npos) return firstLine.substr(0, end + 1);
  }
  return folder.filename().string();
}

// Every event of the calendar carries its title: as an event's, it is cut to 256 characters.
std::string calendarTitle(const fs::path& file, const ICalendarFile& calendar) {
  return CalendarEvent::firstCharacters(calendarTitleOf(file, calendar),
                                        CalendarEvent::kMaxTitleCharacters);
}

std::string megabytes(std::uintmax_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

void noteTooLarge(const fs::path& file, std::uintmax_t size) {
  FailureReport::shared().note(
      "calendar", "the calendar file " + file.string() + " is too large to read (" +
                      megabytes(size) + ", more than " +
                      megabytes(CalendarFolderReader::kMaxFileBytes) +
                      "): its events are left out");
}

// Whether this user may not open the file at all.
bool refusesThisUser(const fs::path& path) {
  const UserStorage::Answer<std::string> opened = UserStorage::shared()->read(path.string(), 0);
  return opened.absent() && (opened.error == EACCES || opened.error == EPERM);
}

// Whether a folder is at `path`; nothing while its storage waits or failed.
std::optional<bool> isFolder(const fs::path& path) {
  const UserStorage::Answer<UserStorage::Status> status = UserStorage::shared()->status(path);
  if (status.pending()) return std::nullopt;
  return status.value && status.value->kind == UserStorage::Kind::folder;
}

bool storageWaits(const fs::path& path) { return UserStorage::shared()->waits(path.string()); }

}  // namespace

CalendarFolderReader::CalendarFolderReader(CalendarFolders folders, std::size_t index,
                                           KeptCalendars& kept, Settings settings)
    : folders_(std::move(folders)), index_(index), kept_(kept), settings_(std::move(settings)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

CalendarFolderReader::~CalendarFolderReader() {
  thread_.request_stop();
  thread_.join();
}

void CalendarFolderReader::stop() { thread_.request_stop(); }

std::uint64_t CalendarFolderReader::askToList() {
  const std::uint64_t ticket = ++listAsked_;
  wake(false);
  return ticket;
}

void CalendarFolderReader::wake(bool stopping) {
  std::lock_guard lock(wakeMutex_);
  woken_ = true;
  if (source_) stopping ? source_->stop() : source_->wake();
  sleep_.notify_all();
}

void CalendarFolderReader::run(std::stop_token stop) {
  const std::stop_callback wakeOnStop(stop, [this] { wake(true); });
  bool there = false;
  while (!stop.stop_requested()) {
    const std::optional<bool> found = isFolder(folder());
    pending_ = !found;
    if (!found) {
      // Its storage does not answer: what was read of it stays, its events still to come.
      listedFor_ = listAsked_.load();
      listed_ = true;
      settle();
      sleep(kMissingFolderLook, stop);
      continue;
    }
    if (!*found) {
      // Nothing there to read: what was known of it when it went is gone.
      if (std::exchange(there, false) && kept_.forgetUnless([&](const fs::path& file) {
            return !folders_.holdsCalendarFile(index_, file);
          })) {
        kept_.tellListeners();
      }
      listedFor_ = listAsked_.load();
      listed_ = true;
      settle();
      sleep(kMissingFolderLook, stop);
      continue;
    }
    there = true;
    serve(stop);
  }
  ended_ = true;
}

// Watched before it is listed: a file written meanwhile is reported, not missed.
void CalendarFolderReader::serve(std::stop_token stop) {
  openWatch();
  idle_ = false;
  list(stop);
  listedFor_ = listAsked_.load();
  listed_ = true;
  kept_.moved();
  bool gone = false;
  while (!stop.stop_requested() && !gone && !storageWaits(folder())) {
    const std::uint64_t asked = listAsked_.load();
    if (asked != listedFor_) {
      idle_ = false;
      list(stop);
      listedFor_ = asked;
    }
    if (const auto next = nextDue()) {
      idle_ = false;
      readOne(next->first, next->second, stop);
      continue;
    }
    settle();
    const std::optional<std::chrono::milliseconds> timeout =
        source_ ? untilNextDue() : std::optional(kMissingFolderLook);
    if (!source_) {
      sleep(*timeout, stop);
      list(stop);
      gone = isFolder(folder()) == false;
      continue;
    }
    const FileEvents events = source_->wait(timeout);
    if (stop.stop_requested()) break;
    if (events.overflowed) list(stop);
    for (const std::string& path : events.paths) gone = lookAt(path) || gone;
  }
  closeWatch();
}

// Settled once nothing of the folder is left to read, a changed file waiting to be left alone
// included. Reading or forgetting many files leaves much of the heap free between what is kept:
// it goes back to the system once the reader rests.
void CalendarFolderReader::settle() {
  idle_ = queued_.empty();
  if (idle_ && churn_ >= kTrimAfterChurn) {
    malloc_trim(0);
    churn_ = 0;
  }
  kept_.moved();
}

void CalendarFolderReader::openWatch() {
  std::unique_ptr<FileEventSource> source = FileEventSource::open(
      {folder().string()},
      [folders = folders_, index = index_](const std::string& folder) {
        return folders.reachesInto(index, folder);
      },
      {.watcherName = "the calendar folders",
       .precedence = WatchPrecedence::yields,
       .budget = settings_.watches,
       .lookEvery = settings_.lookEvery});
  std::lock_guard lock(wakeMutex_);
  source_ = std::move(source);
  if (woken_ && source_) source_->wake();
}

void CalendarFolderReader::closeWatch() {
  std::lock_guard lock(wakeMutex_);
  source_.reset();
}

void CalendarFolderReader::sleep(std::chrono::milliseconds timeout, std::stop_token stop) {
  std::unique_lock lock(wakeMutex_);
  sleep_.wait_for(lock, stop, timeout, [this] { return woken_; });
  woken_ = false;
}

// Each file is looked at once: on slow storage a stop is heard between two looks.
void CalendarFolderReader::list(std::stop_token stop) {
  const std::vector<fs::path> files = folders_.calendarFiles(index_);
  for (const fs::path& file : kept_.knownBelow(folder())) {
    if (stop.stop_requested()) return;
    if (folders_.holdsCalendarFile(index_, file) &&
        !std::binary_search(files.begin(), files.end(), file)) {
      // A file written since the listing, and told by the watch meanwhile, stays.
      noteLooked(file);
    }
  }
  for (const fs::path& file : files) {
    if (stop.stop_requested()) return;
    noteLooked(file);
  }
  {
    std::lock_guard lock(wakeMutex_);
    woken_ = false;
  }
}

bool CalendarFolderReader::lookAt(const fs::path& path) {
  if (folders_.holdsCalendarFile(index_, path)) {
    noteLooked(path);
    return false;
  }
  // A folder there was told of with what it holds, when it came.
  if (isFolder(path) != false) return false;
  // A folder moved away or removed takes its files along without a word for each.
  for (const fs::path& file : kept_.knownBelow(path)) {
    if (folders_.holdsCalendarFile(index_, file)) noteLooked(file);
  }
  return path == folder();
}

void CalendarFolderReader::noteLooked(const fs::path& file) {
  bool pending = false;
  const std::optional<CalendarFileStamp> stamp = CalendarFileStamp::of(file, &pending);
  // Not known while its storage waits or its look was not answered: neither gone nor changed.
  // Storage judged waiting is listed again once it answers; a look passed over alone is tried
  // again a little later.
  if (!stamp && storageWaits(file)) return;
  if (pending) {
    retryLater(file, CalendarFileStamp{});
    return;
  }
  note(file, stamp);
}

void CalendarFolderReader::note(const fs::path& file,
                                const std::optional<CalendarFileStamp>& stamp) {
  if (!stamp) {
    dequeue(file);
    ++churn_;
    if (kept_.forget(file)) kept_.tellListeners();
    return;
  }
  kept_.know(file);
  const std::optional<KeptCalendars::LastRead> last = kept_.lastRead(file);
  if (last && last->stamp == *stamp) {
    dequeue(file);
    return;
  }
  if (const auto queued = queued_.find(file); queued != queued_.end() && queued->second.stamp == *stamp)
    return;
  dequeue(file);
  enqueue(file, *stamp, last);
}

void CalendarFolderReader::enqueue(const fs::path& file, const CalendarFileStamp& stamp,
                                   const std::optional<KeptCalendars::LastRead>& last) {
  if (!last) {
    queued_[file] = {.stamp = stamp, .firstRead = true};
    firstReads_.emplace(stamp.size, file);
    return;
  }
  // A calendar with events is read again once left alone: one written in place is read whole,
  // not at each of its pieces.
  const Clock::time_point due =
      Clock::now() + (last->hasEvents ? Clock::duration(kSettleTime) : Clock::duration::zero());
  queued_[file] = {.stamp = stamp, .firstRead = false, .due = due};
  rereads_.emplace(due, file);
}

void CalendarFolderReader::retryLater(const fs::path& file, const CalendarFileStamp& stamp) {
  dequeue(file);
  const Clock::time_point due = Clock::now() + Clock::duration(kSettleTime);
  queued_[file] = {.stamp = stamp, .firstRead = false, .due = due};
  rereads_.emplace(due, file);
}

void CalendarFolderReader::dequeue(const fs::path& file) {
  const auto found = queued_.find(file);
  if (found == queued_.end()) return;
  if (found->second.firstRead) {
    firstReads_.erase({found->second.stamp.size, file});
  } else {
    rereads_.erase({found->second.due, file});
  }
  queued_.erase(found);
}

std::optional<std::pair<fs::path, CalendarFileStamp>> CalendarFolderReader::nextDue() {
  std::optional<fs::path> file;
  if (!rereads_.empty() && rereads_.begin()->first <= Clock::now()) {
    file = rereads_.begin()->second;
  } else if (!firstReads_.empty()) {
    file = firstReads_.begin()->second;
  }
  if (!file) return std::nullopt;
  const CalendarFileStamp stamp = queued_.at(*file).stamp;
  dequeue(*file);
  return std::pair(*file, stamp);
}

std::optional<std::chrono::milliseconds> CalendarFolderReader::untilNextDue() const {
  if (rereads_.empty()) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(
      std::max(rereads_.begin()->first - Clock::now(), Clock::duration::zero()));
}

void CalendarFolderReader::readOne(const fs::path& file, const CalendarFileStamp& queued,
                                   std::stop_token stop) {
  if (settings_.beforeRead) settings_.beforeRead(file);
  // The stamp is taken before the read: a change during it is seen after it.
  bool pending = false;
  const std::optional<CalendarFileStamp> stamp = CalendarFileStamp::of(file, &pending);
  if (!stamp) {
    if (storageWaits(file)) return;  // listed again once its storage answers
    if (pending) {
      retryLater(file, queued);  // its look was passed over alone: never held against it
    } else {
      note(file, std::nullopt);
    }
    return;
  }
  std::optional<KeptCalendars::Kept> fresh = read(file, *stamp, stop);
  if (stop.stop_requested()) return;
  if (!fresh) {
    // Its storage stopped answering while it was read: what was kept of it stays.
    if (!storageWaits(file)) retryLater(file, queued);
    return;
  }
  ++churn_;
  bool afterPending = false;
  const std::optional<CalendarFileStamp> after = CalendarFileStamp::of(file, &afterPending);
  const bool changedDuringRead = !afterPending && after != stamp;
  if (kept_.keep(file, std::move(*fresh), changedDuringRead)) kept_.tellListeners();
  if (changedDuringRead) note(file, after);
}

std::optional<KeptCalendars::Kept> CalendarFolderReader::read(const fs::path& path,
                                                              const CalendarFileStamp& stamp,
                                                              std::stop_token stop) {
  KeptCalendars::Kept kept{.stamp = stamp};
  if (stamp.size > kMaxFileBytes) {
    noteTooLarge(path, stamp.size);
    kept.tooLarge = true;
    return kept;
  }
  std::string refusal;
  bool pending = false;
  if (auto file = ICalendarFile::read(path, &refusal, stop, &pending)) {
    if (const std::string leftOut = file->leftOut(); !leftOut.empty()) {
      FailureReport::shared().note("calendar",
                                   "in the calendar file " + path.string() + ", " + leftOut);
    }
    kept.title = calendarTitle(path, *file);
    kept.file = std::move(file);
    // Reading a large calendar, and indexing its words, leaves much of the heap free: it goes
    // back to the system rather than staying with the process.
    if (stamp.size >= kTrimAfterBytes && mallinfo2().fordblks > kTrimAfterBytes) malloc_trim(0);
  } else if (stop.stop_requested() || pending) {
    return std::nullopt;
  } else if (!refusal.empty()) {
    FailureReport::shared().note(
        "calendar", "the calendar file " + path.string() + " is left out: " + refusal);
  } else if (refusesThisUser(path)) {
    kept.unreadable = true;
    if (toldUnreadable_.insert(path).second) {
      FailureReport::shared().note(
          "calendar", "the calendar file " + path.string() +
                          " cannot be read by this user (permission denied): its events are "
                          "left out until it can be");
    }
  }
  return kept;
}

}  // namespace mivora
