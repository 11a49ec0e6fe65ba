#include "platform/linux/LinuxFileMover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>

#include "platform/linux/NoReplaceRename.h"

namespace mivora {
namespace fs = std::filesystem;
namespace {

// A hidden name beside the destination that no other program is likely to take.
fs::path temporarySibling(const fs::path& destination) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, ".mivora-move-%016" PRIx64,
                static_cast<std::uint64_t>(engine()));
  return destination.parent_path() / name;
}

// Gives the copy the access and modification times of the original.
void copyTimes(const struct stat& original, const fs::path& copy) {
  const struct timespec times[2] = {original.st_atim, original.st_mtim};
  ::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool copyEntry(const fs::path& from, const fs::path& to);

bool copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::create_directory(to, from, error)) return false;  // takes the original's permissions
  fs::directory_iterator entry(from, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    if (!copyEntry(entry->path(), to / entry->path().filename())) return false;
  }
  return !error;
}

// Copies one entry and everything below it; false when any part could not be copied. Special
// files (pipes, sockets, devices) are not copied.
bool copyEntry(const fs::path& from, const fs::path& to) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) return false;
  std::error_code error;
  if (S_ISLNK(status.st_mode)) {
    fs::copy_symlink(from, to, error);
  } else if (S_ISREG(status.st_mode)) {
    fs::copy_file(from, to, fs::copy_options::none, error);
  } else if (S_ISDIR(status.st_mode)) {
    if (!copyFolder(from, to)) return false;
  } else {
    return false;
  }
  if (error) return false;
  copyTimes(status, to);
  return true;
}

}  // namespace

std::optional<FileStatus> LinuxFileMover::status(const fs::path& path, Links links) {
  struct stat status {};
  const int result =
      links == Links::followed ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (result != 0) return std::nullopt;
  return FileStatus{.device = status.st_dev,
                    .inode = status.st_ino,
                    .isDirectory = S_ISDIR(status.st_mode),
                    .isRegularFile = S_ISREG(status.st_mode)};
}

FileMover::Outcome LinuxFileMover::rename(const fs::path& from, const fs::path& to) {
  return renameWithoutReplacing(from, to);
}

FileMover::Outcome LinuxFileMover::copyThenDelete(const fs::path& from, const fs::path& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return Outcome::failed;
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) return Outcome::destinationExists;
  std::error_code ignored;
  const fs::path copy = temporarySibling(to);
  if (!copyEntry(from, copy)) {
    fs::remove_all(copy, ignored);
    return Outcome::failed;
  }
  if (const Outcome placed = renameWithoutReplacing(copy, to); placed != Outcome::moved) {
    fs::remove_all(copy, ignored);
    return placed;
  }
  if (S_ISDIR(source.st_mode)) {
    std::error_code error;
    fs::remove_all(from, error);
    return error ? Outcome::failed : Outcome::moved;
  }
  if (::unlink(from.c_str()) != 0) {
    fs::remove(to, ignored);
    return Outcome::failed;
  }
  return Outcome::moved;
}

bool LinuxFileMover::createFolders(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return fs::is_directory(folder, ignored);
}

}  // namespace mivora
