#include "platform/linux/ProcWindowDocuments.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "platform/RecentlyUsedFiles.h"

namespace mivora {
namespace {

// An editor keeps few files open; a process with thousands of descriptors is not read whole.
constexpr std::size_t kMaxDescriptors = 4096;

Date modificationTime(const struct stat& status) {
  const auto since = std::chrono::seconds(status.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  return Date(std::chrono::duration_cast<Date::duration>(since));
}

std::vector<WindowDocuments::Candidate> openRegularFiles(std::int64_t processId) {
  std::vector<WindowDocuments::Candidate> files;
  if (processId <= 0) return files;
  const std::filesystem::path descriptors =
      std::filesystem::path("/proc") / std::to_string(processId) / "fd";
  std::error_code error;
  std::filesystem::directory_iterator entries(descriptors, error);
  if (error) return files;
  std::set<std::string> seen;
  std::size_t read = 0;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error || ++read > kMaxDescriptors) break;
    const auto target = std::filesystem::read_symlink(entry->path(), error);
    if (error || !target.is_absolute()) {
      error.clear();
      continue;
    }
    struct stat status {};
    // The descriptor itself, so a file renamed or replaced since it was opened is not taken.
    if (stat(entry->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (!seen.insert(target.string()).second) continue;
    files.push_back({.path = target.string(), .lastUsed = modificationTime(status)});
  }
  return files;
}

}  // namespace

std::vector<WindowDocuments::Candidate> ProcWindowDocuments::candidates(std::int64_t processId) const {
  std::vector<Candidate> found = openRegularFiles(processId);
  for (RecentlyUsedFiles::FileUse& use : RecentlyUsedFiles::shared()->uses()) {
    found.push_back({.path = std::move(use.path), .lastUsed = use.lastUsed});
  }
  return found;
}

}  // namespace mivora
