#include "platform/UserFolders.h"

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/Paths.h"

namespace mivora {
namespace {

struct StandardFolder {
  std::string_view title;
  std::string_view key;          // the XDG_<key>_DIR of user-dirs.dirs
  std::string_view defaultName;  // below the home folder when the file says nothing
};

constexpr std::array<StandardFolder, 6> kStandardFolders = {{
    {"Desktop", "DESKTOP", "Desktop"},
    {"Documents", "DOCUMENTS", "Documents"},
    {"Downloads", "DOWNLOAD", "Downloads"},
    {"Pictures", "PICTURES", "Pictures"},
    {"Movies", "VIDEOS", "Videos"},
    {"Music", "MUSIC", "Music"},
}};

constexpr std::string_view kHomePrefix = "$HOME";
constexpr std::string_view kKeyPrefix = "XDG_";
constexpr std::string_view kKeySuffix = "_DIR";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text between the quotes of `"…"`, a backslash taking the next character as it is;
// nothing when the value is not quoted.
std::optional<std::string> unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string text;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '\\' && at + 1 < value.size()) ++at;
    text += value[at];
  }
  return text;
}

// A folder value: "$HOME", "$HOME/rest" or an absolute path; nothing for any other form.
std::optional<std::filesystem::path> resolved(std::string_view value,
                                              const std::filesystem::path& home) {
  if (value.starts_with(kHomePrefix)) {
    std::string_view rest = value.substr(kHomePrefix.size());
    if (rest.empty()) return home;
    if (rest.front() != '/') return std::nullopt;  // "$HOMEWORK" is no folder of the home
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return home / rest;
  }
  if (value.starts_with('/')) return std::filesystem::path(value);
  return std::nullopt;
}

// XDG_<key>_DIR → folder, for the well-formed lines of the file.
std::map<std::string, std::filesystem::path> configuredFolders(std::string_view config,
                                                               const std::filesystem::path& home) {
  std::map<std::string, std::filesystem::path> folders;
  std::istringstream lines{std::string(config)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string::npos) continue;
    std::string_view name = std::string_view(line).substr(0, equals);
    std::string_view value = std::string_view(line).substr(equals + 1);
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    if (name.size() <= kKeyPrefix.size() + kKeySuffix.size() || !name.starts_with(kKeyPrefix) ||
        !name.ends_with(kKeySuffix)) {
      continue;
    }
    const auto text = unquoted(value);
    const auto folder = text ? resolved(*text, home) : std::nullopt;
    if (folder) folders[std::string(name.substr(
        kKeyPrefix.size(), name.size() - kKeyPrefix.size() - kKeySuffix.size()))] = *folder;
  }
  return folders;
}

bool isSameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

}  // namespace

std::vector<UserFolder> userFolders(const std::filesystem::path& home, std::string_view config) {
  const auto configured = configuredFolders(config, home);
  std::vector<UserFolder> folders;
  for (const StandardFolder& standard : kStandardFolders) {
    const auto found = configured.find(std::string(standard.key));
    const std::filesystem::path path =
        found != configured.end() ? found->second : home / standard.defaultName;
    if (isSameFolder(path, home)) continue;
    folders.push_back({std::string(standard.title), path});
  }
  return folders;
}

std::vector<UserFolder> userFolders(const std::filesystem::path& home) {
  std::ifstream file(userDirsFile(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return userFolders(home, text.str());
}

std::vector<UserFolder> userFolders() { return userFolders(paths::home()); }

std::filesystem::path userDirsFile() { return paths::xdgConfigHome() / "user-dirs.dirs"; }

}  // namespace mivora
