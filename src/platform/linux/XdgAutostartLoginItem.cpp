#include "platform/linux/XdgAutostartLoginItem.h"

#include <glib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr std::string_view kCommandName = "orvanta";
constexpr const char* kGroup = "Desktop Entry";

// The characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// One Exec argument: quoted when it holds a reserved character (inside the quotes ", `, $ and
// \ take a backslash), "%" doubled as field codes require; then the escapes of every string
// value (\\, \n, \t, \r), which a reader undoes first.
std::string execArgument(std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string shellForm = quoted ? "\"" : "";
  for (char c : argument) {
    if (c == '%') {
      shellForm += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) shellForm += '\\';
    shellForm += c;
  }
  if (quoted) shellForm += '"';
  std::string value;
  for (char c : shellForm) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// The first executable "orvanta" of the absolute folders in `searchPath`, as a shell finds it.
std::optional<std::filesystem::path> commandOnPath(std::string_view searchPath) {
  while (!searchPath.empty()) {
    const std::size_t colon = searchPath.find(':');
    const std::filesystem::path folder(searchPath.substr(0, colon));
    searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    // A relative folder would be looked up from wherever the session starts programs.
    if (!folder.is_absolute()) continue;
    const std::filesystem::path candidate = folder / kCommandName;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// The boolean key of the entry's group, or nothing when it is missing or not a boolean.
std::optional<bool> booleanKey(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  const gboolean value = g_key_file_get_boolean(file, kGroup, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  return value != FALSE;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entry,
                                             std::filesystem::path executable,
                                             std::string searchPath)
    : entry_(std::move(entry)),
      executable_(std::move(executable)),
      searchPath_(std::move(searchPath)) {}

std::filesystem::path XdgAutostartLoginItem::defaultEntryLocation() {
  return paths::xdgConfigHome() / "autostart" / "orvanta.desktop";
}

LoginItemService::Status XdgAutostartLoginItem::status() const {
  const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  // An entry the desktop cannot read starts nothing either.
  if (!g_key_file_load_from_file(file.get(), entry_.c_str(), G_KEY_FILE_NONE, nullptr) ||
      !g_key_file_has_group(file.get(), kGroup)) {
    return Status::notRegistered;
  }
  if (booleanKey(file.get(), "Hidden") == true ||
      booleanKey(file.get(), "X-GNOME-Autostart-enabled") == false) {
    return Status::notRegistered;
  }
  return Status::enabled;
}

std::string XdgAutostartLoginItem::execValue() const {
  if (const auto found = commandOnPath(searchPath_)) {
    std::error_code error;
    if (std::filesystem::equivalent(*found, executable_, error)) return std::string(kCommandName);
  }
  return execArgument(executable_.string());
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
  const std::string contents =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvanta\n"
      "Exec=" + execValue() + "\n"
      "Icon=orvanta\n"
      "X-GNOME-Autostart-enabled=true\n";
  std::error_code error;
  std::filesystem::create_directories(entry_.parent_path(), error);
  if (AtomicFile::write(entry_, contents, 0644) != AtomicFile::Error::none) {
    return "cannot write " + entry_.string();
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
  std::error_code error;
  std::filesystem::remove(entry_, error);
  if (error) return error.message();
  return std::nullopt;
}

}  // namespace mivora
