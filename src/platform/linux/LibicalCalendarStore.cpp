#include "platform/linux/LibicalCalendarStore.h"

#include <libical/ical.h>
#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/Paths.h"
#include "platform/SafeFileReader.h"
#include "platform/linux/InotifyFileEventSource.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDisplayNameBytes = 4096;
constexpr std::size_t kTrimAfterBytes = std::size_t{16} << 20;
constexpr std::string_view kEvolutionCalendarName = "calendar.ics";

bool isCalendarFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ics";
}

bool isWithin(const fs::path& path, const fs::path& folder) {
  const std::string& inner = path.native();
  const std::string& outer = folder.native();
  return inner == outer ||
         (inner.starts_with(outer) && (outer.ends_with('/') || inner[outer.size()] == '/'));
}

// The calendar folders: Evolution's first, whose sources hold one "calendar.ics" each, then
// Orvanta's own and the added ones, below which every "*.ics" file is a calendar.
struct Roots {
  std::vector<fs::path> folders;

  static Roots of(const std::vector<fs::path>& extraFolders) {
    Roots roots{.folders = {paths::xdgDataHome() / "evolution" / "calendar",
                            paths::dataFolder() / "calendars"}};
    for (const auto& folder : extraFolders) {
      if (!folder.is_absolute()) continue;
      fs::path normal = folder.lexically_normal();
      if (normal.filename().empty() && normal.has_relative_path()) normal = normal.parent_path();
      roots.folders.push_back(std::move(normal));
    }
    std::sort(roots.folders.begin() + 2, roots.folders.end());
    roots.folders.erase(std::unique(roots.folders.begin() + 2, roots.folders.end()),
                        roots.folders.end());
    return roots;
  }
  const fs::path& evolution() const { return folders.front(); }
  std::vector<fs::path> searched() const { return {folders.begin() + 1, folders.end()}; }

  bool holdsCalendarFile(const fs::path& path) const {
    if (path.filename() == kEvolutionCalendarName &&
        path.parent_path().parent_path() == evolution()) {
      return true;
    }
    if (!isCalendarFileName(path)) return false;
    return std::any_of(folders.begin() + 1, folders.end(),
                       [&](const fs::path& folder) { return isWithin(path, folder); });
  }
  // Evolution's folder and its sources, and every folder below the others.
  bool watches(const std::string& folder) const {
    const fs::path path(folder);
    if (path == evolution() || path.parent_path() == evolution()) return true;
    return std::any_of(folders.begin() + 1, folders.end(),
                       [&](const fs::path& root) { return isWithin(path, root); });
  }
  std::vector<std::string> names() const { return {folders.begin(), folders.end()}; }
  bool anyMissing() const {
    return std::any_of(folders.begin(), folders.end(), [](const fs::path& folder) {
      std::error_code error;
      return !fs::is_directory(folder, error);
    });
  }
  friend bool operator==(const Roots&, const Roots&) = default;
};

void addCalendarFilesBelow(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code ignored;
    if (isCalendarFileName(walk->path()) && walk->is_regular_file(ignored)) {
      files.push_back(walk->path());
    }
  }
}

// Every calendar file below the roots, each once, sorted.
std::vector<fs::path> calendarFiles(const Roots& roots) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator source(roots.evolution(), error);
       !error && source != fs::directory_iterator(); source.increment(error)) {
    std::error_code ignored;
    const fs::path file = source->path() / kEvolutionCalendarName;
    if (fs::is_regular_file(file, ignored)) files.push_back(file);
  }
  for (const auto& folder : roots.searched()) addCalendarFilesBelow(folder, files);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::string calendarTitleOf(const fs::path& file, const ICalendarFile& calendar) {
  if (calendar.calendarName()) return *calendar.calendarName();
  const fs::path folder = file.parent_path();
  if (const auto name = readRegularFile(folder / "displayname", kMaxDisplayNameBytes)) {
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
                      megabytes(LibicalCalendarStore::kMaxFileBytes) + "): its events are left out");
}

// The stamp of a regular file; none for anything else or what cannot be looked at.
std::optional<LibicalCalendarStore::Stamp> stampOf(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::error_code sizeError;
  std::error_code timeError;
  const auto size = fs::file_size(path, sizeError);
  const auto modified = fs::last_write_time(path, timeError);
  if (sizeError || timeError) return std::nullopt;
  return LibicalCalendarStore::Stamp{.size = size, .modified = modified};
}

}  // namespace

// The watch over one set of calendar folders: an inotify source over them and a thread that
// hands what it reports to the store. A folder missing when the watch began is looked for
// every `kMissingFolderLook`, and once made the folders are watched and listed again. Without
// inotify, the folders are listed that often instead.
class LibicalCalendarStore::Watch {
 public:
  Watch(const LibicalCalendarStore& store, Roots roots) : store_(store), roots_(std::move(roots)) {
    // Watched before it is listed: a file written meanwhile is reported, not missed.
    source_ = open();
    store_.relist(roots_.folders);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~Watch() {
    thread_.request_stop();
    thread_.join();
  }
  const Roots& roots() const { return roots_; }

 private:
  std::unique_ptr<InotifyFileEventSource> open() const {
    return InotifyFileEventSource::open(
        roots_.names(), [roots = roots_](const std::string& folder) { return roots.watches(folder); },
        std::nullopt);
  }

  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      const bool missing = roots_.anyMissing();
      FileEvents events;
      {
        InotifyFileEventSource* source = source_.get();
        const std::stop_callback wake(stop, [source, this] {
          if (source) source->stop();
          std::lock_guard lock(sleepMutex_);
          sleep_.notify_all();
        });
        const std::optional<std::chrono::milliseconds> timeout =
            missing || !source ? std::optional(kMissingFolderLook) : std::nullopt;
        if (source) {
          events = source->wait(timeout);
        } else {
          std::unique_lock lock(sleepMutex_);
          sleep_.wait_for(lock, stop, *timeout, [] { return false; });
        }
      }
      if (stop.stop_requested()) return;
      if (events.overflowed || !source_) {
        store_.relist(roots_.folders);
      } else {
        for (const std::string& path : events.paths) store_.lookAt(path, roots_.folders);
      }
      if (missing && !roots_.anyMissing()) {
        source_ = open();
        store_.relist(roots_.folders);
      }
    }
  }

  const LibicalCalendarStore& store_;
  const Roots roots_;
  std::unique_ptr<InotifyFileEventSource> source_;  // the watch thread's once it runs
  std::mutex sleepMutex_;
  std::condition_variable_any sleep_;
  std::jthread thread_;
};

LibicalCalendarStore::LibicalCalendarStore() : LibicalCalendarStore(Hooks{}) {}

LibicalCalendarStore::LibicalCalendarStore(Hooks hooks) : hooks_(std::move(hooks)) {
  icalerror_set_errors_are_fatal(0);
}

LibicalCalendarStore::~LibicalCalendarStore() {
  {
    std::lock_guard lock(watchMutex_);
    watch_.reset();
  }
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
}

void LibicalCalendarStore::watch(const std::vector<fs::path>& extraFolders) const {
  std::call_once(readerStarted_, [this] {
    reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
  });
  Roots roots = Roots::of(extraFolders);
  std::lock_guard lock(watchMutex_);
  if (watch_ && watch_->roots() == roots) return;
  watch_.reset();
  watch_ = std::make_unique<Watch>(*this, std::move(roots));
}

void LibicalCalendarStore::relist(const std::vector<fs::path>& rootFolders) const {
  const std::vector<fs::path> files = calendarFiles(Roots{.folders = rootFolders});
  std::vector<std::optional<Stamp>> stamps;
  stamps.reserve(files.size());
  for (const auto& file : files) stamps.push_back(stampOf(file));
  std::vector<fs::path> gone;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [file, known] : known_) {
      if (!std::binary_search(files.begin(), files.end(), file)) gone.push_back(file);
    }
  }
  // A file written since the listing, and told by the watch meanwhile, stays.
  const Roots roots{.folders = rootFolders};
  bool changed = false;
  for (const auto& file : gone) {
    changed = noteFile(file, roots.holdsCalendarFile(file) ? stampOf(file) : std::nullopt) || changed;
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    changed = noteFile(files[index], stamps[index]) || changed;
  }
  if (changed) tellListeners();
}

void LibicalCalendarStore::lookAt(const fs::path& path, const std::vector<fs::path>& rootFolders) const {
  const Roots roots{.folders = rootFolders};
  bool changed = false;
  if (roots.holdsCalendarFile(path)) {
    changed = noteFile(path, stampOf(path));
  } else {
    // A folder there was told of with what it holds, when it came.
    std::error_code error;
    if (fs::is_directory(path, error)) return;
    // A folder moved away or removed takes its files along without a word for each.
    std::vector<fs::path> below;
    {
      std::lock_guard lock(mutex_);
      for (auto known = known_.upper_bound(path);
           known != known_.end() && isWithin(known->first, path); ++known) {
        below.push_back(known->first);
      }
    }
    for (const auto& file : below) changed = noteFile(file, stampOf(file)) || changed;
  }
  if (changed) tellListeners();
}

bool LibicalCalendarStore::noteFile(const fs::path& file, const std::optional<Stamp>& stamp) const {
  std::unique_lock lock(mutex_);
  auto found = known_.find(file);
  if (!stamp) {
    if (found == known_.end()) return false;
    dequeue(file, found->second);
    const bool answered = found->second.kept.has_value();
    if (answered) indexWords(found->second.id, *found->second.kept, /*add=*/false);
    if (!answered) --unread_;
    known_.erase(found);
    ++generation_;
    lock.unlock();
    changed_.notify_all();
    return answered;
  }
  if (found == known_.end()) {
    found = known_.emplace(file, Known{.id = nextId_++}).first;
    ++unread_;
    ++generation_;
  }
  Known& known = found->second;
  if (known.kept && known.kept->stamp == *stamp) {
    dequeue(file, known);
    return false;
  }
  // The read under way is of the file as it is: asked again, it would read it twice.
  if (reading_ && reading_->first == file && reading_->second == *stamp) {
    dequeue(file, known);
    return false;
  }
  if (known.queued && known.queuedAt == *stamp) return false;
  dequeue(file, known);
  enqueue(file, known, *stamp);
  lock.unlock();
  changed_.notify_all();
  return false;
}

void LibicalCalendarStore::enqueue(const fs::path& file, Known& known, const Stamp& stamp) const {
  known.queued = true;
  known.queuedAt = stamp;
  if (!known.kept) {
    firstReads_.emplace(stamp.size, file);
    return;
  }
  // A calendar with events is read again once left alone: one written in place is read whole,
  // not at each of its pieces.
  const bool hasEvents = known.kept->file != nullptr;
  known.due = Clock::now() + (hasEvents ? kSettleTime : Clock::duration::zero());
  rereads_.emplace(known.due, file);
}

void LibicalCalendarStore::dequeue(const fs::path& file, Known& known) const {
  if (!known.queued) return;
  if (known.kept) {
    rereads_.erase({known.due, file});
  } else {
    firstReads_.erase({known.queuedAt.size, file});
  }
  known.queued = false;
}

bool LibicalCalendarStore::hasReadableCalendar(const std::vector<fs::path>& extraFolders) const {
  watch(extraFolders);
  if (anyKnownReadable()) return true;
  // None known, or none of them readable: the folders as they are now tell, as the watch may
  // not have told of a calendar just written yet.
  relist(Roots::of(extraFolders).folders);
  return anyKnownReadable();
}

bool LibicalCalendarStore::anyKnownReadable() const {
  std::optional<fs::path> file;
  while (true) {
    {
      std::lock_guard lock(mutex_);
      const auto next = file ? known_.upper_bound(*file) : known_.begin();
      if (next == known_.end()) return false;
      file = next->first;
    }
    // A file too large to read is still one this user lets Orvanta read: its size is named in
    // the failure log when its events are asked for, and access stays.
    if (readRegularFile(*file, 1)) return true;
  }
}

bool LibicalCalendarStore::stillReading(const std::vector<fs::path>& extraFolders) const {
  watch(extraFolders);
  std::lock_guard lock(mutex_);
  return unread_ > 0;
}

void LibicalCalendarStore::readAhead(const std::vector<fs::path>& extraFolders) const {
  watch(extraFolders);
}

bool LibicalCalendarStore::waitUntilRead(const std::vector<fs::path>& extraFolders,
                                         Reading::Deadline deadline, std::stop_token stop) const {
  watch(extraFolders);
  relist(Roots::of(extraFolders).folders);
  std::unique_lock lock(mutex_);
  const auto allRead = [&] { return firstReads_.empty() && rereads_.empty() && !reading_; };
  if (deadline == Reading::Deadline::max()) return changed_.wait(lock, stop, allRead);
  return changed_.wait_until(lock, stop, deadline, allRead);
}

std::shared_ptr<void> LibicalCalendarStore::listen(std::function<void()> heard) const {
  auto listener = std::make_shared<std::function<void()>>(std::move(heard));
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const auto& kept) { return kept.expired(); });
  listeners_.push_back(listener);
  return listener;
}

void LibicalCalendarStore::tellListeners() const {
  std::vector<std::shared_ptr<std::function<void()>>> listening;
  {
    std::lock_guard lock(mutex_);
    for (const auto& listener : listeners_) {
      if (auto alive = listener.lock()) listening.push_back(std::move(alive));
    }
  }
  for (const auto& listener : listening) (*listener)();
}

std::optional<std::pair<fs::path, LibicalCalendarStore::Stamp>> LibicalCalendarStore::nextToRead(
    std::stop_token stop) const {
  std::unique_lock lock(mutex_);
  reading_.reset();
  // Those waiting look whether anything is left: they are woken once the reader has nothing to
  // read now, not after each of a folder's thousands of files.
  if (firstReads_.empty() && rereads_.empty()) changed_.notify_all();
  while (!stop.stop_requested()) {
    const auto now = Clock::now();
    std::optional<fs::path> file;
    if (!rereads_.empty() && rereads_.begin()->first <= now) {
      file = rereads_.begin()->second;
    } else if (!firstReads_.empty()) {
      file = firstReads_.begin()->second;
    }
    if (file) {
      Known& known = known_.at(*file);
      dequeue(*file, known);
      reading_.emplace(*file, known.queuedAt);
      return reading_;
    }
    const auto wakeAt = rereads_.empty() ? Clock::time_point::max() : rereads_.begin()->first;
    const std::uint64_t seen = generation_;
    const std::size_t queued = firstReads_.size() + rereads_.size();
    const auto somethingNew = [&] {
      return generation_ != seen || firstReads_.size() + rereads_.size() != queued ||
             (!rereads_.empty() && rereads_.begin()->first < wakeAt);
    };
    if (wakeAt == Clock::time_point::max()) {
      changed_.wait(lock, stop, somethingNew);
    } else {
      changed_.wait_until(lock, stop, wakeAt, somethingNew);
    }
  }
  return std::nullopt;
}

void LibicalCalendarStore::readLoop(std::stop_token stop) const {
  while (const auto next = nextToRead(stop)) {
    const auto& [file, asked] = *next;
    if (hooks_.beforeRead) hooks_.beforeRead(file);
    // The stamp is taken before the read: a change during it is seen by the watch.
    const std::optional<Stamp> stamp = stampOf(file);
    if (!stamp) {
      if (noteFile(file, std::nullopt)) tellListeners();
      continue;
    }
    Kept fresh = read(file, *stamp, stop);
    if (stop.stop_requested()) return;
    if (keep(file, std::move(fresh))) tellListeners();
  }
}

bool LibicalCalendarStore::keep(const fs::path& file, Kept fresh) const {
  const bool changedDuringRead = stampOf(file) != fresh.stamp;
  std::lock_guard lock(mutex_);
  const auto found = known_.find(file);
  if (found == known_.end()) return false;  // gone meanwhile
  Known& known = found->second;
  // A change the watch saw during the read waits on: once the file is read, as a read again.
  std::optional<Stamp> waiting;
  if (known.queued) waiting = known.queuedAt;
  if (known.kept) {
    // A file changed while it was read is read again once left alone; meanwhile, and when it
    // comes out cut short or not a calendar as it is being written, its earlier read answers.
    if (changedDuringRead && known.kept->file) return false;
    if (!fresh.file && known.kept->file && fresh.stamp.size <= kMaxFileBytes) return false;
    indexWords(known.id, *known.kept, /*add=*/false);
  } else {
    dequeue(file, known);
    --unread_;
  }
  known.kept = std::move(fresh);
  indexWords(known.id, *known.kept, /*add=*/true);
  ++generation_;
  if (waiting && !known.queued && !(*waiting == known.kept->stamp)) enqueue(file, known, *waiting);
  return true;
}

LibicalCalendarStore::Kept LibicalCalendarStore::read(const fs::path& path, const Stamp& stamp,
                                                      std::stop_token stop) const {
  Kept kept{.stamp = stamp};
  if (stamp.size > kMaxFileBytes) {
    noteTooLarge(path, stamp.size);
    return kept;
  }
  std::string refusal;
  if (auto file = ICalendarFile::read(path, &refusal, stop)) {
    if (const std::string leftOut = file->leftOut(); !leftOut.empty()) {
      FailureReport::shared().note("calendar",
                                   "in the calendar file " + path.string() + ", " + leftOut);
    }
    kept.title = calendarTitle(path, *file);
    kept.file = std::move(file);
    // Reading a large calendar, and indexing its words, leaves much of the heap free: it goes
    // back to the system rather than staying with the process.
    if (stamp.size >= kTrimAfterBytes && mallinfo2().fordblks > kTrimAfterBytes) malloc_trim(0);
  } else if (!refusal.empty() && !stop.stop_requested()) {
    FailureReport::shared().note(
        "calendar", "the calendar file " + path.string() + " is left out: " + refusal);
  }
  return kept;
}

std::shared_ptr<const LibicalCalendarStore::Answerable> LibicalCalendarStore::answerable() const {
  if (answerable_ && answerable_->generation == generation_) return answerable_;
  auto fresh = std::make_shared<Answerable>();
  fresh->generation = generation_;
  fresh->known = known_.size();
  for (const auto& [file, known] : known_) {
    if (!known.kept || !known.kept->file) continue;
    fresh->placeOf.emplace(known.id, fresh->files.size());
    fresh->files.emplace_back(file, *known.kept);
  }
  fresh->bySize.resize(fresh->files.size());
  for (std::size_t index = 0; index < fresh->files.size(); ++index) fresh->bySize[index] = index;
  std::stable_sort(fresh->bySize.begin(), fresh->bySize.end(), [&](std::size_t a, std::size_t b) {
    return fresh->files[a].second.stamp.size < fresh->files[b].second.stamp.size;
  });
  fresh->rank.resize(fresh->files.size());
  for (std::size_t rank = 0; rank < fresh->bySize.size(); ++rank) fresh->rank[fresh->bySize[rank]] = rank;
  answerable_ = std::move(fresh);
  return answerable_;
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
  std::shared_ptr<const Answerable> kept;
  std::optional<std::vector<std::size_t>> meeting;
  {
    std::lock_guard lock(mutex_);
    kept = answerable();
    if (!reading.needs.empty()) meeting = placesMeeting(*kept, reading.needs);
  }
  const auto& files = kept->files;
  const std::vector<std::size_t>& order = meeting ? *meeting : kept->bySize;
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
    const Kept& file = files[index].second;
    file.file->appendOccurrences(range, std::min(share, limit - total), file.title, parts[index],
                                 reading);
    total += parts[index].size();
  }
  for (const std::size_t index : order) {
    if (total >= limit || reading.isOver()) break;
    if (parts[index].size() < share) continue;  // the file had no more
    last = index;
    const Kept& file = files[index].second;
    std::vector<CalendarEvent> more;
    file.file->appendOccurrences(range, parts[index].size() + (limit - total), file.title, more,
                                 reading);
    if (more.size() <= parts[index].size()) continue;
    total += more.size() - parts[index].size();
    parts[index] = std::move(more);
  }
  if (last && reading.isOver() && !reading.stop.stop_requested()) noteOutOfTime(files[*last].first);

  std::vector<CalendarEvent> found;
  found.reserve(total);
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(found));
  return found;
}

std::vector<std::size_t> LibicalCalendarStore::placesMeeting(
    const Answerable& kept, const std::vector<Reading::WordNeed>& needs) const {
  std::optional<std::vector<std::size_t>> meeting;  // places in `kept.files`
  for (const auto& need : needs) {
    std::vector<std::size_t> places;
    if (const auto holding = filesByInitial_.find(initialOf(need.prefix));
        holding != filesByInitial_.end() && !need.prefix.empty()) {
      for (const std::uint32_t id : holding->second) {
        const auto place = kept.placeOf.find(id);
        if (place != kept.placeOf.end()) places.push_back(place->second);
      }
    } else if (need.prefix.empty()) {
      for (std::size_t place = 0; place < kept.files.size(); ++place) places.push_back(place);
    }
    std::erase_if(places, [&](std::size_t place) {
      return (meeting && !std::binary_search(meeting->begin(), meeting->end(), place)) ||
             !meets(kept.files[place].second, need);
    });
    std::sort(places.begin(), places.end());
    meeting = std::move(places);
    if (meeting->empty()) return {};
  }
  std::vector<std::size_t> places = meeting.value_or(std::vector<std::size_t>{});
  std::sort(places.begin(), places.end(),
            [&](std::size_t a, std::size_t b) { return kept.rank[a] < kept.rank[b]; });
  return places;
}

bool LibicalCalendarStore::meets(const Kept& kept, const Reading::WordNeed& need) {
  for (const std::string& word : Reading::wordsOf(kept.title)) {
    if (need.metBy(word)) return true;
  }
  const std::vector<std::string>& words = kept.file->words();
  for (auto word = std::lower_bound(words.begin(), words.end(), need.prefix);
       word != words.end() && word->starts_with(need.prefix); ++word) {
    if (need.passes(*word)) return true;
  }
  return false;
}

std::string LibicalCalendarStore::initialOf(std::string_view word) {
  if (word.empty()) return {};
  const auto lead = static_cast<unsigned char>(word.front());
  const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : 4;
  return std::string(word.substr(0, length));
}

void LibicalCalendarStore::indexWords(std::uint32_t id, const Kept& kept, bool add) const {
  if (!kept.file) return;
  std::set<std::string> initials;
  for (const std::string& word : kept.file->words()) initials.insert(initialOf(word));
  for (const std::string& word : Reading::wordsOf(kept.title)) initials.insert(initialOf(word));
  for (const std::string& initial : initials) {
    if (add) {
      filesByInitial_[initial].insert(id);
      continue;
    }
    const auto found = filesByInitial_.find(initial);
    if (found == filesByInitial_.end()) continue;
    found->second.erase(id);
    if (found->second.empty()) filesByInitial_.erase(found);
  }
}

void LibicalCalendarStore::noteOutOfTime(const fs::path& file) const {
  {
    std::lock_guard lock(mutex_);
    if (!toldOutOfTime_.insert(file).second) return;
  }
  FailureReport::shared().note(
      "calendar", "a search ran out of time for the calendars while " + file.string() +
                      " was read; it was answered with the events read by then");
}

}  // namespace mivora
