#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// The calendar folders: Evolution's first, whose sources hold one "calendar.ics" each, then
// Orvanta's own ($XDG_DATA_HOME/Mivora/calendars) and the user's added ones, below which every
// "*.ics" file is a calendar (a vdir folder of one-event files too). A file below several of
// them belongs to the deepest. An added folder is written as the user wrote it in the settings:
// "~/" is the home folder, and a relative path is left out (`paths::folderFromSetting`).
class CalendarFolders {
 public:
  // The real path of an absolute, lexically normal folder, so that one real folder is one
  // calendar folder whatever names lead to it; none: the folders as written.
  using RealPath = std::function<std::filesystem::path(const std::filesystem::path&)>;

  static CalendarFolders of(const std::vector<std::filesystem::path>& extraFolders,
                            const RealPath& realPath = {});

  const std::vector<std::filesystem::path>& folders() const { return folders_; }
  // Whether the calendar file at `path` belongs to the `index`th folder.
  bool holdsCalendarFile(std::size_t index, const std::filesystem::path& path) const;
  // Whether a folder (absolute path) below the `index`th folder may hold its calendar files:
  // Evolution's folder and its sources, and every folder below the others.
  bool reachesInto(std::size_t index, const std::string& folder) const;
  // The calendar files of the `index`th folder as they are now, sorted.
  std::vector<std::filesystem::path> calendarFiles(std::size_t index) const;

  friend bool operator==(const CalendarFolders&, const CalendarFolders&) = default;

 private:
  std::optional<std::size_t> ownerOf(const std::filesystem::path& path) const;

  std::vector<std::filesystem::path> folders_;
};

}  // namespace mivora
