#include "platform/DesktopEntryName.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/DesktopEntry.h"

namespace mivora {
namespace {

constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

}  // namespace

std::optional<std::string> desktopEntryName(const std::filesystem::path& desktopEntry) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(desktopEntry, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(desktopEntry, error);
  if (error || size > kMaxEntryBytes) return std::nullopt;
  std::ifstream stream(desktopEntry, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream contents;
  contents << stream.rdbuf();
  if (stream.bad()) return std::nullopt;
  std::optional<std::string> name =
      DesktopEntry::parse(contents.str(), /*messagesLocale=*/"").name;
  if (name && name->empty()) return std::nullopt;
  return name;
}

}  // namespace mivora
