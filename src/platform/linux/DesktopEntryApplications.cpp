#include "platform/linux/DesktopEntryApplications.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ranges>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/Paths.h"
#include "platform/linux/DesktopEntry.h"

namespace fs = std::filesystem;

namespace mivora {
namespace {

constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";
constexpr std::string_view kEntrySuffix = ".desktop";
constexpr std::string_view kWebScheme = "x-scheme-handler/https";
// Real entries are a few kilobytes; anything far larger is not a desktop entry.
constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

struct EntryFile {
  std::string id;
  fs::path path;
};

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

std::vector<fs::path> searchPath(std::string_view list) {
  std::vector<fs::path> folders;
  for (const auto piece : list | std::views::split(':')) {
    const fs::path folder(std::string_view(piece.begin(), piece.end()));
    if (folder.is_absolute()) folders.push_back(folder);
  }
  return folders;
}

// The desktop-file id: the path below the applications folder with "/" turned into "-",
// without the suffix.
std::string idOf(const fs::path& file, const fs::path& root) {
  std::string id = file.lexically_relative(root).generic_string();
  std::ranges::replace(id, '/', '-');
  id.resize(id.size() - kEntrySuffix.size());
  return id;
}

// The entry files below one applications folder, ordered by id. Unreadable folders add
// nothing.
std::vector<EntryFile> entryFilesBelow(const fs::path& root) {
  std::vector<EntryFile> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    const fs::path& file = walk->path();
    const std::string name = file.filename().string();
    std::error_code kindError;
    if (name.size() <= kEntrySuffix.size() || !name.ends_with(kEntrySuffix) ||
        !walk->is_regular_file(kindError)) {
      continue;
    }
    files.push_back({idOf(file, root), file.lexically_normal()});
  }
  std::ranges::sort(files, {}, &EntryFile::id);
  return files;
}

std::optional<std::string> contentsOf(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error || size > kMaxEntryBytes) return std::nullopt;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream contents;
  contents << stream.rdbuf();
  if (stream.bad()) return std::nullopt;
  return std::move(contents).str();
}

// Whether TryExec names a program that is installed: an absolute path to an executable, or a
// name found on PATH (GLib's search, as GIO's menus make it).
bool tryExecFound(const DesktopEntry& entry) {
  if (!entry.tryExec || entry.tryExec->empty()) return true;
  gchar* found = g_find_program_in_path(entry.tryExec->c_str());
  g_free(found);
  return found != nullptr;
}

// Whether the desktop's menu shows the entry.
bool isListed(const DesktopEntry& entry) {
  return entry.type == "Application" && !entry.hidden && !entry.noDisplay &&
         tryExecFound(entry) && entry.isShownIn(environment("XDG_CURRENT_DESKTOP"));
}

InstalledApplication applicationFrom(const EntryFile& file, DesktopEntry entry) {
  const bool isBrowser = std::ranges::find(entry.mimeTypes, kWebScheme) != entry.mimeTypes.end();
  std::string name = entry.name && !entry.name->empty() ? *std::move(entry.name) : file.id;
  return InstalledApplication{.id = file.id,
                              .path = file.path,
                              .name = std::move(name),
                              .localizedName = std::move(entry.localizedName),
                              .isBrowser = isBrowser,
                              .genericName = std::move(entry.genericName),
                              .keywords = std::move(entry.keywords),
                              .comment = std::move(entry.comment)};
}

}  // namespace

std::vector<fs::path> DesktopEntryApplications::systemExportFolders() {
  return {"/var/lib/flatpak/exports/share", "/var/lib/snapd/desktop"};
}

DesktopEntryApplications::DesktopEntryApplications(std::vector<fs::path> exportFolders,
                                                   WindowManagerAccess windows)
    : exportFolders_(std::move(exportFolders)), windows_(std::move(windows)) {}

std::vector<fs::path> DesktopEntryApplications::dataFolders() const {
  const std::string_view dataDirs = environment("XDG_DATA_DIRS");
  std::vector<fs::path> candidates{paths::xdgDataHome()};
  std::ranges::copy(searchPath(dataDirs.empty() ? kDefaultDataDirs : dataDirs),
                    std::back_inserter(candidates));
  candidates.push_back(paths::xdgDataHome() / "flatpak" / "exports" / "share");
  std::ranges::copy(exportFolders_, std::back_inserter(candidates));

  std::vector<fs::path> folders;
  std::set<fs::path> seen;
  for (const auto& candidate : candidates) {
    fs::path folder = candidate.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // drop a trailing "/"
    if (seen.insert(folder).second) folders.push_back(std::move(folder));
  }
  return folders;
}

std::string DesktopEntryApplications::messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const auto value = environment(name); !value.empty()) return std::string(value);
  }
  return {};
}

std::vector<InstalledApplication> DesktopEntryApplications::installed() const {
  const std::string locale = messagesLocale();
  std::vector<InstalledApplication> applications;
  std::set<std::string, std::less<>> decided;
  for (const auto& folder : dataFolders()) {
    for (const auto& file : entryFilesBelow(folder / "applications")) {
      if (decided.contains(file.id)) continue;
      const auto contents = contentsOf(file.path);
      if (!contents) continue;
      decided.insert(file.id);
      DesktopEntry entry = DesktopEntry::parse(*contents, locale);
      if (isListed(entry)) applications.push_back(applicationFrom(file, std::move(entry)));
    }
  }
  return applications;
}

}  // namespace mivora

namespace mivora {

std::vector<InstalledApplication> DesktopEntryApplications::running() const {
  const auto windows = windows_ ? windows_() : nullptr;
  if (!windows) return {};
  const std::string locale = messagesLocale();
  std::vector<InstalledApplication> applications;
  for (const RegularApplication& regular : windows->regularApplications()) {
    const auto contents = contentsOf(regular.entryFile);
    if (!contents) continue;
    DesktopEntry entry = DesktopEntry::parse(*contents, locale);
    if (entry.type != "Application" || entry.hidden) continue;
    applications.push_back(applicationFrom({regular.id, regular.entryFile}, std::move(entry)));
  }
  return applications;
}

}  // namespace mivora
