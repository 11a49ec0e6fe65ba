#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mivora::paths {
namespace {

std::filesystem::path absoluteFromEnvironment(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  std::filesystem::path path(value);
  // Relative values are invalid by the base-directory rules and must be ignored.
  return path.is_absolute() ? path : fallback;
}

}  // namespace

std::filesystem::path home() {
  if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') return value;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

std::filesystem::path xdgDataHome() {
  return absoluteFromEnvironment("XDG_DATA_HOME", home() / ".local" / "share");
}

std::filesystem::path xdgConfigHome() {
  return absoluteFromEnvironment("XDG_CONFIG_HOME", home() / ".config");
}

std::filesystem::path xdgCacheHome() {
  return absoluteFromEnvironment("XDG_CACHE_HOME", home() / ".cache");
}

std::filesystem::path xdgStateHome() {
  return absoluteFromEnvironment("XDG_STATE_HOME", home() / ".local" / "state");
}

std::filesystem::path dataFolder() { return xdgDataHome() / "Mivora"; }

std::filesystem::path userDefaultsFile() { return xdgConfigHome() / "mivora" / "defaults.json"; }

std::optional<std::filesystem::path> folderFromSetting(std::string_view written) {
  std::filesystem::path folder(written);
  if (written == "~" || written.starts_with("~/")) {
    // As a shell reads it: "~//cal" is the home's "cal", which appended as "/cal" would replace
    // the home.
    const std::size_t inside = written.find_first_not_of('/', 1);
    folder = home();
    if (inside != std::string_view::npos) folder /= written.substr(inside);
  }
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::filesystem::path executableFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error);
  return executable.parent_path();
}

}  // namespace mivora::paths
