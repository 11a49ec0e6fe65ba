#include "core/model/StandardFolders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// Folders anywhere on a path that mark files as arrived from elsewhere.
constexpr std::array<std::string_view, 2> kArrivalFolderMarks = {"/Downloads", "/Desktop"};

// The user-dirs reader's title of each folder, and its English name under the home folder.
struct Slot {
  std::string_view title;
  std::string_view englishName;
  fs::path StandardFolders::*folder;
};

constexpr std::array<Slot, 6> kSlots = {{
    {"Desktop", "Desktop", &StandardFolders::desktop},
    {"Documents", "Documents", &StandardFolders::documents},
    {"Downloads", "Downloads", &StandardFolders::downloads},
    {"Music", "Music", &StandardFolders::music},
    {"Pictures", "Pictures", &StandardFolders::pictures},
    {"Movies", "Videos", &StandardFolders::videos},
}};

fs::path withoutTrailingSeparator(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool isInside(std::string_view path, const fs::path& folder) {
  const std::string& prefix = folder.native();
  return !prefix.empty() && path.starts_with(prefix) &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// What identifies one reading of the file: the home it was read for and the file's state.
struct ReadingKey {
  fs::path home;
  fs::path file;
  std::optional<std::pair<std::int64_t, std::int64_t>> modifiedAndSize;  // absent: no file
  friend bool operator==(const ReadingKey&, const ReadingKey&) = default;
};

ReadingKey keyFor(const fs::path& home) {
  ReadingKey key{.home = home, .file = userDirsFile(), .modifiedAndSize = std::nullopt};
  std::error_code error;
  const auto modified = fs::last_write_time(key.file, error);
  if (error) return key;
  const auto size = fs::file_size(key.file, error);
  if (error) return key;
  key.modifiedAndSize.emplace(static_cast<std::int64_t>(modified.time_since_epoch().count()),
                              static_cast<std::int64_t>(size));
  return key;
}

}  // namespace

StandardFolders StandardFolders::of(const fs::path& home) {
  static std::mutex mutex;
  static std::optional<std::pair<ReadingKey, StandardFolders>> last;  // guarded by mutex
  ReadingKey key = keyFor(home);
  {
    std::lock_guard lock(mutex);
    if (last && last->first == key) return last->second;
  }
  StandardFolders folders = from(home, userFolders(home));
  std::lock_guard lock(mutex);
  last.emplace(std::move(key), folders);
  return folders;
}

StandardFolders StandardFolders::current() { return of(paths::home()); }

StandardFolders StandardFolders::from(const fs::path& home, const std::vector<UserFolder>& folders) {
  StandardFolders result;
  for (const Slot& slot : kSlots) {
    const auto given = std::ranges::find(folders, slot.title, &UserFolder::title);
    result.*slot.folder =
        withoutTrailingSeparator(given != folders.end() ? given->path : home / slot.englishName);
  }
  return result;
}

fs::path StandardFolders::screenshots() const { return pictures / kScreenshotsFolderName; }

std::string StandardFolders::localName(std::string_view englishName) const {
  for (const Slot& slot : kSlots) {
    if (slot.englishName != englishName) continue;
    const std::string name = (this->*slot.folder).filename().string();
    return name.empty() ? std::string(englishName) : name;
  }
  return std::string(englishName);
}

std::optional<std::string> StandardFolders::userFolderName(
    const std::optional<std::string>& englishName) {
  if (!englishName) return std::nullopt;
  return current().localName(*englishName);
}

std::optional<fs::path> StandardFolders::folderNamed(std::string_view name) const {
  for (const Slot& slot : kSlots) {
    const fs::path& folder = this->*slot.folder;
    if (folder.filename() == name) return folder;
  }
  return std::nullopt;
}

bool StandardFolders::receivesArrivals(std::string_view path) const {
  if (isInside(path, downloads) || isInside(path, desktop)) return true;
  return std::ranges::any_of(kArrivalFolderMarks, [path](std::string_view mark) {
    return path.find(mark) != std::string_view::npos;
  });
}

}  // namespace mivora
