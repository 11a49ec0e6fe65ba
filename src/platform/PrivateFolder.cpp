#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/PrivateFile.h"

namespace mivora {

std::error_code createPrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return {};  // the current folder
  std::vector<std::filesystem::path> missing;  // deepest first
  std::error_code error;
  for (auto current = folder; !current.empty() && !std::filesystem::exists(current, error);
       current = current.parent_path()) {
    missing.push_back(current);
    if (current == current.parent_path()) break;
  }
  // Each failure shows in the check below; a folder made meanwhile by another process counts.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), S_IRWXU);
  if (std::filesystem::is_directory(folder, error)) return {};
  return error ? error : std::make_error_code(std::errc::not_a_directory);
}

bool isOwnPrivateFolder(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::getuid()) {
    return false;
  }
  return (status.st_mode & 0777) == S_IRWXU || !restrictFolder(folder);
}

}  // namespace mivora
