#include "platform/linux/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/StorageJudge.h"

namespace mivora {

std::optional<FolderListing> FolderListing::of(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  FolderListing listing;
  while (const dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    const bool found = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    StorageJudge::callAnswered();  // when listed through the judge, it is judged per call
    if (!found) continue;
    listing.entries_.emplace(
        entry->d_name,
        Entry{.isFolder = S_ISDIR(info.st_mode),
              .size = static_cast<std::uint64_t>(info.st_size),
              .modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                     info.st_mtim.tv_nsec,
              .inode = static_cast<std::uint64_t>(info.st_ino)});
  }
  ::closedir(stream);
  return listing;
}

std::vector<std::string> FolderListing::changedSince(const FolderListing& earlier) const {
  std::vector<std::string> changed;
  auto now = entries_.begin();
  auto before = earlier.entries_.begin();
  while (now != entries_.end() || before != earlier.entries_.end()) {
    if (before == earlier.entries_.end() || (now != entries_.end() && now->first < before->first)) {
      changed.push_back((now++)->first);
    } else if (now == entries_.end() || before->first < now->first) {
      changed.push_back((before++)->first);
    } else {
      // A folder's own size and time change with what it holds, which its own look tells.
      const bool same = now->second.isFolder && before->second.isFolder
                            ? now->second.inode == before->second.inode
                            : now->second == before->second;
      if (!same) changed.push_back(now->first);
      ++now;
      ++before;
    }
  }
  return changed;
}

}  // namespace mivora
