#include "platform/linux/LibicalCalendarStore.h"

#include <libical/ical.h>

#include <algorithm>
#include <system_error>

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

}  // namespace

LibicalCalendarStore::LibicalCalendarStore() { icalerror_set_errors_are_fatal(0); }

bool LibicalCalendarStore::hasReadableCalendar(const std::vector<fs::path>& extraFolders) const {
  for (const auto& file : calendarFiles(extraFolders)) {
    // A file too large to read is still one this user lets Orvanta read: its size is named in
    // the failure log when its events are asked for, and access stays.
    if (readRegularFile(file, 1)) return true;
  }
  return false;
}

std::vector<CalendarEvent> LibicalCalendarStore::events(
    DateInterval range, std::size_t limit, const std::vector<fs::path>& extraFolders) const {
  const std::vector<fs::path> files = calendarFiles(extraFolders);
  std::lock_guard lock(mutex_);
  std::erase_if(cache_, [&](const auto& entry) {
    return !std::binary_search(files.begin(), files.end(), entry.first);
  });
  std::vector<CalendarEvent> found;
  for (const auto& path : files) {
    if (found.size() >= limit) break;
    const Parsed& entry = parsed(path);
    if (entry.file) entry.file->appendOccurrences(range, limit, entry.title, found);
  }
  return found;
}

const LibicalCalendarStore::Parsed& LibicalCalendarStore::parsed(const fs::path& path) const {
  std::error_code sizeError;
  std::error_code timeError;
  const auto size = fs::file_size(path, sizeError);
  const auto modified = fs::last_write_time(path, timeError);
  auto& entry = cache_[path];
  if (sizeError || timeError) {
    entry = {};
    return entry;
  }
  if (entry.checked && entry.size == size && entry.modified == modified) return entry;
  entry = {.checked = true, .size = size, .modified = modified};
  if (size > kMaxFileBytes) {
    noteTooLarge(path, size);
    return entry;
  }
  std::string refusal;
  if (auto file = ICalendarFile::read(path, &refusal)) {
    if (const std::string leftOut = file->leftOut(); !leftOut.empty()) {
      FailureReport::shared().note("calendar", "in the calendar file " + path.string() + ", " + leftOut);
    }
    entry.title = calendarTitle(path, *file);
    entry.file = std::move(file);
  } else if (!refusal.empty()) {
    FailureReport::shared().note(
        "calendar", "the calendar file " + path.string() + " is left out: " + refusal);
  }
  return entry;
}

}  // namespace mivora
