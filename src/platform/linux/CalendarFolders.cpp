#include "platform/linux/CalendarFolders.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

#include "platform/Paths.h"
#include "platform/UserStorage.h"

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

// Listed through the door to the user's storage: on storage that waits, what it holds is not
// listed (the reader asks about the files it knows one by one).
std::vector<fs::path> CalendarFolders::calendarFiles(std::size_t index) const {
  const std::shared_ptr<UserStorage> storage = UserStorage::shared();
  const auto isFile = [&storage](const fs::path& path) {
    const auto status = storage->status(path.string());
    return status.value && status.value->kind == UserStorage::Kind::file;
  };
  std::vector<fs::path> files;
  if (index == 0) {
    const auto sources = storage->list(folders_.front().string());
    for (const UserStorage::Entry& entry : sources.value.value_or(std::vector<UserStorage::Entry>{})) {
      const fs::path file = folders_.front() / entry.name / kEvolutionCalendarName;
      if (entry.kind != UserStorage::Kind::file && isFile(file)) files.push_back(file);
    }
  } else {
    // Links to folders are not followed, nor are folders this user may not list.
    std::vector<fs::path> toList = {folders_[index]};
    while (!toList.empty()) {
      const fs::path folder = std::move(toList.back());
      toList.pop_back();
      const auto listing = storage->list(folder.string());
      if (!listing.value) continue;
      for (const UserStorage::Entry& entry : *listing.value) {
        const fs::path path = folder / entry.name;
        if (entry.kind == UserStorage::Kind::folder) {
          toList.push_back(path);
        } else if (holdsCalendarFile(index, path) &&
                   (entry.kind == UserStorage::Kind::file ||
                    (entry.kind == UserStorage::Kind::link && isFile(path)))) {
          files.push_back(path);
        }
      }
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace mivora
