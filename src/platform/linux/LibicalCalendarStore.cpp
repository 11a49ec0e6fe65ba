#include "platform/linux/LibicalCalendarStore.h"

#include <libical/ical.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/Paths.h"
#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDisplayNameBytes = 4096;

bool isCalendarFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ics";
}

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

// Every calendar file in the standard places and below the added folders, each once, sorted.
std::vector<fs::path> calendarFiles(const std::vector<fs::path>& extraFolders) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator source(paths::xdgDataHome() / "evolution" / "calendar", error);
       !error && source != fs::directory_iterator(); source.increment(error)) {
    std::error_code ignored;
    const fs::path file = source->path() / "calendar.ics";
    if (fs::is_regular_file(file, ignored)) files.push_back(file);
  }
  addCalendarFilesBelow(paths::dataFolder() / "calendars", files);
  for (const auto& folder : extraFolders) {
    if (folder.is_absolute()) addCalendarFilesBelow(folder, files);
  }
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


std::optional<LibicalCalendarStore::Stamp> stampOf(const fs::path& path) {
  std::error_code sizeError;
  std::error_code timeError;
  const auto size = fs::file_size(path, sizeError);
  const auto modified = fs::last_write_time(path, timeError);
  if (sizeError || timeError) return std::nullopt;
  return LibicalCalendarStore::Stamp{.size = size, .modified = modified};
}

}  // namespace

LibicalCalendarStore::LibicalCalendarStore() : LibicalCalendarStore(Hooks{}) {}

LibicalCalendarStore::LibicalCalendarStore(Hooks hooks) : hooks_(std::move(hooks)) {
  icalerror_set_errors_are_fatal(0);
}

LibicalCalendarStore::~LibicalCalendarStore() {
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
}

bool LibicalCalendarStore::hasReadableCalendar(const std::vector<fs::path>& extraFolders) const {
  for (const auto& file : calendarFiles(extraFolders)) {
    // A file too large to read is still one this user lets Orvanta read: its size is named in
    // the failure log when its events are asked for, and access stays.
    if (readRegularFile(file, 1)) return true;
  }
  return false;
}

LibicalCalendarStore::Survey LibicalCalendarStore::survey(
    const std::vector<fs::path>& extraFolders) const {
  std::call_once(readerStarted_, [this] {
    reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
  });
  Survey found{.files = calendarFiles(extraFolders)};
  found.stamps.reserve(found.files.size());
  for (const auto& file : found.files) found.stamps.push_back(stampOf(file));
  bool asked = false;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& entry) {
      return !std::binary_search(found.files.begin(), found.files.end(), entry.first);
    });
    for (std::size_t index = 0; index < found.files.size(); ++index) {
      const fs::path& file = found.files[index];
      const auto kept = kept_.find(file);
      if (kept == kept_.end()) ++found.unread;
      const std::optional<Stamp>& stamp = found.stamps[index];
      if (!stamp || (kept != kept_.end() && kept->second.stamp == *stamp)) continue;
      // The read under way is of the file as it is: asked again, it would read it twice.
      if (reading_ && reading_->first == file && reading_->second == *stamp) continue;
      auto [queued, isNew] = toRead_.try_emplace(file, *stamp);
      queued->second = *stamp;
      asked = asked || isNew;
    }
  }
  if (asked) changed_.notify_all();
  return found;
}

bool LibicalCalendarStore::stillReading(const std::vector<fs::path>& extraFolders) const {
  return survey(extraFolders).unread > 0;
}

void LibicalCalendarStore::readAhead(const std::vector<fs::path>& extraFolders) const {
  survey(extraFolders);
}

bool LibicalCalendarStore::waitUntilRead(const std::vector<fs::path>& extraFolders,
                                         Reading::Deadline deadline, std::stop_token stop) const {
  const Survey asked = survey(extraFolders);
  std::unique_lock lock(mutex_);
  const auto allRead = [&] {
    for (std::size_t index = 0; index < asked.files.size(); ++index) {
      const auto kept = kept_.find(asked.files[index]);
      if (kept == kept_.end()) {
        // A file gone or no longer a file since is not waited for.
        if (asked.stamps[index] && toRead_.contains(asked.files[index])) return false;
        if (asked.stamps[index] && reading_ && reading_->first == asked.files[index]) return false;
        continue;
      }
      if (asked.stamps[index] && !(kept->second.stamp == *asked.stamps[index]) &&
          (toRead_.contains(asked.files[index]) ||
           (reading_ && reading_->first == asked.files[index]))) {
        return false;
      }
    }
    return true;
  };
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

std::optional<fs::path> LibicalCalendarStore::nextToRead(std::stop_token stop) const {
  std::unique_lock lock(mutex_);
  reading_.reset();
  // Those waiting look through every file they asked about: they are woken once the reader has
  // nothing left to read, not after each of a folder's thousands of files.
  if (toRead_.empty()) changed_.notify_all();
  if (!changed_.wait(lock, stop, [this] { return !toRead_.empty(); })) return std::nullopt;
  const auto smallest = std::min_element(
      toRead_.begin(), toRead_.end(),
      [](const auto& a, const auto& b) { return a.second.size < b.second.size; });
  fs::path file = smallest->first;
  reading_.emplace(file, smallest->second);
  toRead_.erase(smallest);
  return file;
}

void LibicalCalendarStore::readLoop(std::stop_token stop) const {
  while (const std::optional<fs::path> file = nextToRead(stop)) {
    if (hooks_.beforeRead) hooks_.beforeRead(*file);
    // The stamp is taken before the read: a change during it is seen at the next look.
    const std::optional<Stamp> stamp = stampOf(*file);
    if (!stamp) continue;
    Kept fresh = read(*file, *stamp, stop);
    if (stop.stop_requested()) return;
    // A file that could not be read while it was still being written keeps its earlier read;
    // the next look finds it changed again.
    if (!fresh.file && stampOf(*file) != stamp) continue;
    {
      std::lock_guard lock(mutex_);
      kept_[*file] = std::move(fresh);
    }
    tellListeners();
  }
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
  } else if (!refusal.empty() && !stop.stop_requested()) {
    FailureReport::shared().note(
        "calendar", "the calendar file " + path.string() + " is left out: " + refusal);
  }
  return kept;
}

std::vector<CalendarEvent> LibicalCalendarStore::events(DateInterval range, std::size_t limit,
                                                        const std::vector<fs::path>& extraFolders,
                                                        const Reading& reading) const {
  // Without a deadline the answer is the calendars' as they are now, read first.
  if (reading.deadline == Reading::Deadline::max()) {
    waitUntilRead(extraFolders, reading.deadline, reading.stop);
  }
  const Survey now = survey(extraFolders);
  if (!answering_.lockUntil(reading.stop, reading.deadline)) {
    if (!reading.stop.stop_requested() && !toldWaiting_.exchange(true)) {
      FailureReport::shared().note(
          "calendar", "the calendars were still being read for an earlier search when a later "
                      "one ran out of time waiting; it was answered without calendar events");
    }
    return {};
  }
  std::lock_guard answering(answering_, std::adopt_lock);
  // What is kept of each file now; the reader replaces a file's read whole, never changes it.
  std::vector<Kept> files(now.files.size());
  {
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < now.files.size(); ++index) {
      if (const auto kept = kept_.find(now.files[index]); kept != kept_.end()) {
        files[index] = kept->second;
      }
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (files[index].file) order.push_back(index);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[a].stamp.size < files[b].stamp.size;
  });
  // Each file first gets its share of the room, then the room left goes to the files in order,
  // as a file shares its room among its events: one busy calendar never hides another. Files
  // are gone through smallest first, and their events answered in the files' order.
  const std::size_t share =
      std::max<std::size_t>(1, limit / std::max<std::size_t>(1, files.size()));
  std::vector<std::vector<CalendarEvent>> parts(files.size());
  std::size_t total = 0;
  std::optional<std::size_t> last;  // the file gone through last, which a read out of time names
  for (const std::size_t index : order) {
    if (total >= limit || reading.isOver()) break;
    last = index;
    files[index].file->appendOccurrences(range, std::min(share, limit - total), files[index].title,
                                         parts[index], reading);
    total += parts[index].size();
  }
  for (const std::size_t index : order) {
    if (total >= limit || reading.isOver()) break;
    if (parts[index].size() < share) continue;  // the file had no more
    last = index;
    std::vector<CalendarEvent> more;
    files[index].file->appendOccurrences(range, parts[index].size() + (limit - total),
                                         files[index].title, more, reading);
    if (more.size() <= parts[index].size()) continue;
    total += more.size() - parts[index].size();
    parts[index] = std::move(more);
  }
  if (last && reading.isOver() && !reading.stop.stop_requested()) noteOutOfTime(now.files[*last]);

  std::vector<CalendarEvent> found;
  found.reserve(total);
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(found));
  return found;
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
