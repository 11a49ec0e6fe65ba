#include "platform/linux/ProcWindowDocuments.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/Paths.h"
#include "platform/RecentlyUsedFiles.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

// An editor keeps few files open; a process with thousands of descriptors is not read whole.
constexpr std::size_t kMaxDescriptors = 4096;

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const auto [end, inside] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && inside != path.end();
}

// Where programs keep their own files: the standard settings, data, cache and state folders,
// and the hidden folders of the home. Open files are compared in their canonical form.
class ProgramStateFolders {
 public:
  ProgramStateFolders() {
    for (const auto& folder : {paths::xdgConfigHome(), paths::xdgDataHome(),
                               paths::xdgCacheHome(), paths::xdgStateHome()}) {
      folders_.push_back(canonical(folder));
    }
  }

  bool holds(const std::filesystem::path& file) const {
    if (std::ranges::any_of(folders_, [&file](const auto& folder) { return isWithin(file, folder); }))
      return true;
    if (!isWithin(file, home_)) return false;
    const std::filesystem::path below = file.lexically_relative(home_);
    // A hidden file right in the home (".bashrc") is a document like any other.
    return std::distance(below.begin(), below.end()) > 1 && below.begin()->string().starts_with('.');
  }

 private:
  static std::filesystem::path canonical(const std::filesystem::path& folder) {
    auto found = UserStorage::shared()->canonical(folder.string()).value;
    return found ? std::filesystem::path(*found) : folder.lexically_normal();
  }

  std::filesystem::path home_ = canonical(paths::home());
  std::vector<std::filesystem::path> folders_;
};

std::vector<WindowDocuments::Candidate> openRegularFiles(std::int64_t processId) {
  std::vector<WindowDocuments::Candidate> files;
  if (processId <= 0) return files;
  const std::filesystem::path descriptors =
      std::filesystem::path("/proc") / std::to_string(processId) / "fd";
  std::error_code error;
  std::filesystem::directory_iterator entries(descriptors, error);
  if (error) return files;
  const ProgramStateFolders programState;
  std::set<std::string> seen;
  std::size_t read = 0;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error || ++read > kMaxDescriptors) break;
    // The descriptor's link, read without following it (the kernel writes where its file is
    // now, and " (deleted)" after the name of one deleted or replaced since it was opened).
    const auto target = std::filesystem::read_symlink(entry->path(), error);
    if (error || !target.is_absolute()) {
      error.clear();
      continue;
    }
    // The file itself may lie on the user's storage: asked through the door, never through the
    // descriptor's link, which would follow it there where no judge knows of it.
    if (seen.contains(target.string())) continue;
    const auto status = UserStorage::shared()->status(target.string());
    if (!status.value || status.value->kind != UserStorage::Kind::file ||
        !status.value->modified) {
      continue;
    }
    seen.insert(target.string());
    files.push_back({.path = target.string(),
                     .lastUsed = *status.value->modified,
                     .source = programState.holds(target) ? WindowDocuments::Source::programState
                                                          : WindowDocuments::Source::open});
  }
  return files;
}

}  // namespace

std::vector<WindowDocuments::Candidate> ProcWindowDocuments::candidates(std::int64_t processId) const {
  std::vector<Candidate> found = openRegularFiles(processId);
  for (RecentlyUsedFiles::FileUse& use : RecentlyUsedFiles::shared()->uses()) {
    found.push_back({.path = std::move(use.path), .lastUsed = use.lastUsed, .source = Source::remembered});
  }
  return found;
}

}  // namespace mivora
