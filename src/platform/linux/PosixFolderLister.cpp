#include "platform/linux/PosixFolderLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mivora {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

FolderLister::Kind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return FolderLister::Kind::folder;
  if (S_ISREG(mode)) return FolderLister::Kind::regularFile;
  if (S_ISLNK(mode)) return FolderLister::Kind::symbolicLink;
  return FolderLister::Kind::other;
}

FolderLister::Entry entryAt(int folder, const char* name) {
  FolderLister::Entry entry{.name = name};
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  entry.kind = kindOf(status.st_mode);
  entry.modified = Date(std::chrono::duration_cast<Date::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) +
      std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  if (entry.kind == FolderLister::Kind::regularFile) {
    entry.size = static_cast<std::uint64_t>(status.st_size);
  }
  return entry;
}

}  // namespace

FolderLister::Listing PosixFolderLister::list(const std::string& path) {
  Listing listing;
  const int fd = ::open(path.c_str(), kFolderOpenFlags);
  if (fd < 0) {
    // O_NOFOLLOW on a link gives ELOOP; it is simply not a folder.
    listing.error = errno == ELOOP ? ENOTDIR : errno;
    return listing;
  }
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    listing.error = errno;
    ::close(fd);
    return listing;
  }
  errno = 0;
  while (const dirent* item = ::readdir(folder)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
      listing.entries.push_back(entryAt(fd, item->d_name));
    }
    errno = 0;
  }
  listing.error = errno;
  ::closedir(folder);
  return listing;
}

}  // namespace mivora
