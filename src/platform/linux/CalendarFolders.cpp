#include "platform/linux/CalendarFolders.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

CalendarFolders CalendarFolders::of(const std::vector<fs::path>& extraFolders,
                                    const RealPath& realPath) {
  const auto real = [&realPath](fs::path folder) {
    folder = folder.lexically_normal();
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    return realPath ? realPath(folder) : folder;
  };
  CalendarFolders calendars;
  calendars.folders_ = {real(paths::xdgDataHome() / "evolution" / "calendar"),
                        real(paths::dataFolder() / "calendars")};
  for (const auto& written : extraFolders) {
    if (const auto folder = paths::folderFromSetting(written.native())) {
      calendars.folders_.push_back(real(*folder));
    }
  }
  auto& folders = calendars.folders_;
  std::sort(folders.begin() + 2, folders.end());
  folders.erase(std::unique(folders.begin() + 2, folders.end()), folders.end());
  // Orvanta's own folder added again is the same folder.
  folders.erase(std::remove(folders.begin() + 2, folders.end(), folders[1]), folders.end());
  return calendars;
}

std::optional<std::size_t> CalendarFolders::ownerOf(const fs::path& path) const {
  if (path.filename() == kEvolutionCalendarName &&
      path.parent_path().parent_path() == folders_.front()) {
    return 0;
  }
  if (!isCalendarFileName(path)) return std::nullopt;
  std::optional<std::size_t> deepest;
  for (std::size_t index = 1; index < folders_.size(); ++index) {
    if (isWithin(path, folders_[index]) &&
        (!deepest || folders_[index].native().size() > folders_[*deepest].native().size())) {
      deepest = index;
    }
  }
  return deepest;
}

bool CalendarFolders::holdsCalendarFile(std::size_t index, const fs::path& path) const {
  return ownerOf(path) == index;
}

bool CalendarFolders::reachesInto(std::size_t index, const std::string& folder) const {
  const fs::path path(folder);
  if (index == 0) return path == folders_.front() || path.parent_path() == folders_.front();
  return isWithin(path, folders_[index]);
}

std::vector<fs::path> CalendarFolders::calendarFiles(std::size_t index) const {
  std::vector<fs::path> files;
  std::error_code error;
  if (index == 0) {
    for (fs::directory_iterator source(folders_.front(), error);
         !error && source != fs::directory_iterator(); source.increment(error)) {
      std::error_code ignored;
      const fs::path file = source->path() / kEvolutionCalendarName;
      if (fs::is_regular_file(file, ignored)) files.push_back(file);
    }
  } else {
    fs::recursive_directory_iterator walk(folders_[index],
                                          fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      std::error_code ignored;
      if (holdsCalendarFile(index, walk->path()) && walk->is_regular_file(ignored))
        files.push_back(walk->path());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace mivora
