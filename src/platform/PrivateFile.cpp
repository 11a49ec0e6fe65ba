#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mivora {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Opens what stands at `path` without following a link, read-only or, for a file its owner
// may only write, write-only; -1 with errno set when it cannot be opened.
int openUnfollowed(const std::filesystem::path& path, int kindFlags) {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | kindFlags;
  int descriptor = ::open(path.c_str(), O_RDONLY | flags);
  if (descriptor < 0 && errno == EACCES && (kindFlags & O_DIRECTORY) == 0) {
    descriptor = ::open(path.c_str(), O_WRONLY | flags);
  }
  return descriptor;
}

// Changes the mode of what was opened, once it is seen to be of the kind `isKind` accepts.
std::error_code restrictOpened(const std::filesystem::path& path, int kindFlags,
                               bool (*isKind)(mode_t), mode_t mode) {
  const int descriptor = openUnfollowed(path, kindFlags);
  if (descriptor < 0) return lastError();
  struct stat status {};
  std::error_code error;
  if (::fstat(descriptor, &status) != 0) {
    error = lastError();
  } else if (!isKind(status.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else if ((status.st_mode & 07777) != mode && ::fchmod(descriptor, mode) != 0) {
    error = lastError();
  }
  ::close(descriptor);
  return error;
}

bool isRegular(mode_t mode) { return S_ISREG(mode); }
bool isFolder(mode_t mode) { return S_ISDIR(mode); }

}  // namespace

std::optional<std::string_view> notAFile(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
  if (S_ISLNK(status.st_mode)) return "a symbolic link";
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISFIFO(status.st_mode)) return "a named pipe";
  return "a device";
}

std::error_code restrictFile(const std::filesystem::path& path, mode_t mode) {
  return restrictOpened(path, 0, isRegular, mode);
}

std::error_code restrictFolder(const std::filesystem::path& path) {
  const std::error_code error = restrictOpened(path, O_DIRECTORY, isFolder, S_IRWXU);
  // open() tells a link at the last component by ELOOP, or by ENOTDIR with O_DIRECTORY.
  struct stat status {};
  if (error && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return error;
}

}  // namespace mivora
