#include "platform/linux/XdgAutostartLoginItem.h"

#include <cstring>
#include <fstream>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

// Desktop-entry Exec values quote arguments with reserved characters.
std::string quotedForExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entry, std::filesystem::path executable)
    : entry_(std::move(entry)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::defaultEntryLocation() {
  return paths::xdgConfigHome() / "autostart" / "orvanta.desktop";
}

LoginItemService::Status XdgAutostartLoginItem::status() const {
  std::ifstream file(entry_);
  if (!file) return Status::notRegistered;
  for (std::string line; std::getline(file, line);) {
    if (line == "Hidden=true") return Status::notRegistered;
  }
  return Status::enabled;
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
  const std::string contents =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvanta\n"
      "Exec=" + quotedForExec(executable_.string()) + "\n"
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
