#include "platform/linux/NoReplaceRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mivora {
namespace {

using Outcome = FileMover::Outcome;

Outcome outcomeOfError(int error) {
  if (error == EEXIST || error == ENOTEMPTY) return Outcome::destinationExists;
  if (error == EXDEV) return Outcome::crossDevice;
  return Outcome::failed;
}

Outcome linkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return Outcome::failed;
  if (::link(from.c_str(), to.c_str()) != 0) return outcomeOfError(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;  // the caller asks why it failed
    return Outcome::failed;
  }
  return Outcome::moved;
}

}  // namespace

FileMover::Outcome renameWithoutReplacing(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Outcome::moved;
  const int error = errno;
  // EINVAL: the file system cannot promise not to replace (some network and FUSE file
  // systems); ENOSYS: a kernel without renameat2.
  if (error == EINVAL || error == ENOSYS) return linkThenUnlink(from, to);
  return outcomeOfError(error);
}

}  // namespace mivora
