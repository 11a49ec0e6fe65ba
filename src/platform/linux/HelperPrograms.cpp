#include "platform/linux/HelperPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace mivora {
namespace {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> HelperPrograms::find(std::string_view name) {
  std::error_code error;
  const fs::path running = fs::read_symlink("/proc/self/exe", error);
  std::vector<fs::path> candidates;
  if (!error) {
    candidates.push_back(running.parent_path() / name);
    candidates.push_back(running.parent_path().parent_path() / kInstalledFolder / name);
  }
  candidates.push_back(fs::path(MIVORA_INSTALL_PREFIX) / kInstalledFolder / name);
  for (const fs::path& candidate : candidates) {
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace mivora
