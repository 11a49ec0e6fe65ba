#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mivora {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// A descriptor of what stands at `path`, a link never followed, that only names the file:
// closing a real descriptor of a database file would drop the locks SQLite holds on it in this
// process, as POSIX locks belong to the process and file, not to the descriptor. -1 with errno
// set when nothing can be named there.
int nameUnfollowed(const std::filesystem::path& path, int kindFlags) {
  return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | kindFlags);
}

// Changes the mode of what was named, once it is seen to be of the kind `isKind` accepts. The
// change goes through the descriptor's own entry in /proc, which is the named file itself even
// if a link has taken its place since.
std::error_code restrictOpened(const std::filesystem::path& path, int kindFlags,
                               bool (*isKind)(mode_t), mode_t mode) {
  const int descriptor = nameUnfollowed(path, kindFlags);
  if (descriptor < 0) return lastError();
  struct stat status {};
  std::error_code error;
  if (::fstat(descriptor, &status) != 0) {
    error = lastError();
  } else if (!isKind(status.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else if ((status.st_mode & 07777) != mode) {
    const std::string named = "/proc/self/fd/" + std::to_string(descriptor);
    if (::chmod(named.c_str(), mode) != 0) error = lastError();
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
