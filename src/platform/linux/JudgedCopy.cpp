#include "platform/linux/JudgedCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/NoReplaceRename.h"
#include "platform/linux/OwnedFd.h"

namespace mivora {
namespace fs = std::filesystem;
using Outcome = FileMover::Outcome;
using Failure = JudgedCalls::Failure;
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

}  // namespace

Outcome JudgedCopy::place(const fs::path& from, const fs::path& to) {
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) return Outcome::destinationExists;
  if (errno != ENOENT) {
    failure_.note(to, errno);
    return Outcome::failed;
  }
  const fs::path copy = temporarySibling(to);
  const Copied copied = copyEntry(from, copy);
  if (copied != Copied::copied || abandoned_) {
    removeTree(copy, failure_);
    return copied == Copied::failed ? Outcome::failed : Outcome::waits;
  }
  const Outcome placed = renameWithoutReplacing(copy, to);
  if (placed != Outcome::moved) {
    if (placed == Outcome::failed) failure_.note(to, errno);
    removeTree(copy, failure_);
    return placed;
  }
  if (abandoned_) {
    // Left waiting while it was put in place: the caller keeps the source, so the copy goes.
    removeTree(to, failure_);
    return Outcome::waits;
  }
  return placed;
}

JudgedCopy::Copied JudgedCopy::copyEntry(const fs::path& from, const fs::path& to) {
  const auto status = calls_.run<std::optional<struct stat>>(
      from, [from](Failure& failure) -> std::optional<struct stat> {
        struct stat status {};
        if (::lstat(from.c_str(), &status) == 0) return status;
        failure.note(from, errno);
        return std::nullopt;
      });
  if (!status) return Copied::waits;
  if (!*status) return Copied::failed;
  const struct stat& original = **status;
  const unsigned mode = original.st_mode & 07777;
  Copied copied = Copied::failed;  // special files (pipes, sockets, devices) are not copied
  if (S_ISLNK(original.st_mode)) {
    copied = copyLink(from, to);
  } else if (S_ISREG(original.st_mode)) {
    copied = copyFile(from, to, mode);
  } else if (S_ISDIR(original.st_mode)) {
    copied = copyFolder(from, to, mode);
  }
  if (copied == Copied::copied) {
    copyTimes(original, to);
    // Noted after what a folder holds: deleted in this order, a folder comes after its
    // contents.
    copied_.push_back({.path = from,
                       .device = original.st_dev,
                       .inode = original.st_ino,
                       .isFolder = S_ISDIR(original.st_mode),
                       .size = original.st_size,
                       .modified = original.st_mtim,
                       .changed = original.st_ctim});
  }
  return copied;
}

JudgedCopy::Copied JudgedCopy::copyFile(const fs::path& from, const fs::path& to, unsigned mode) {
  // Owned with the reads that use them: a read left waiting may return after this.
  auto source = std::make_shared<OwnedFd>();
  auto piece = std::make_shared<std::vector<char>>(kPieceBytes);
  const auto opened = calls_.run<bool>(from, [from, source](Failure& failure) {
    source->reset(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!*source) failure.note(from, errno);
    return static_cast<bool>(*source);
  });
  if (!opened) return Copied::waits;
  if (!*opened) return Copied::failed;
  OwnedFd copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!copy) {
    failure_.note(to, errno);
    return Copied::failed;
  }
  while (true) {
    const auto read = calls_.run<ssize_t>(from, [from, source, piece](Failure& failure) {
      ssize_t size = 0;
      do {
        size = ::read(source->get(), piece->data(), piece->size());
      } while (size < 0 && errno == EINTR);
      if (size < 0) failure.note(from, errno);
      return size;
    });
    if (!read) return Copied::waits;
    if (*read < 0) return Copied::failed;
    if (*read == 0) break;
    if (abandoned_) return Copied::waits;
    if (!JudgedCalls::writeAll(copy.get(), {piece->data(), static_cast<std::size_t>(*read)})) {
      failure_.note(to, errno);
      return Copied::failed;
    }
  }
  // As created, the umask may have taken rights away.
  if (::fchmod(copy.get(), mode) != 0 || ::close(copy.release()) != 0) {
    failure_.note(to, errno);
    return Copied::failed;
  }
  StorageJudge::callAnswered();
  return Copied::copied;
}

JudgedCopy::Copied JudgedCopy::copyFolder(const fs::path& from, const fs::path& to,
                                          unsigned mode) {
  if (::mkdir(to.c_str(), mode) != 0) {
    failure_.note(to, errno);
    return Copied::failed;
  }
  const auto names = calls_.run<std::optional<std::vector<fs::path>>>(
      from, [from](Failure& failure) -> std::optional<std::vector<fs::path>> {
        std::vector<fs::path> names;
        std::error_code error;
        fs::directory_iterator entry(from, error);
        for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
          names.push_back(entry->path().filename());
          StorageJudge::callAnswered();
        }
        if (!error) return names;
        failure.note(from, error.value());
        return std::nullopt;
      });
  if (!names) return Copied::waits;
  if (!*names) return Copied::failed;
  for (const fs::path& name : **names) {
    if (abandoned_) return Copied::waits;
    if (const Copied copied = copyEntry(from / name, to / name); copied != Copied::copied)
      return copied;
  }
  return Copied::copied;
}

JudgedCopy::Copied JudgedCopy::copyLink(const fs::path& from, const fs::path& to) {
  const auto target = calls_.run<std::optional<fs::path>>(
      from, [from](Failure& failure) -> std::optional<fs::path> {
        std::error_code error;
        fs::path target = fs::read_symlink(from, error);
        if (!error) return target;
        failure.note(from, error.value());
        return std::nullopt;
      });
  if (!target) return Copied::waits;
  if (!*target) return Copied::failed;
  if (::symlink((*target)->c_str(), to.c_str()) != 0) {
    failure_.note(to, errno);
    return Copied::failed;
  }
  return Copied::copied;
}

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the entry at the path is still the one that was copied, unchanged since.
bool stillAsCopied(const JudgedCopy::CopiedEntry& entry, const struct stat& now) {
  return now.st_dev == entry.device && now.st_ino == entry.inode &&
         S_ISDIR(now.st_mode) == entry.isFolder && now.st_size == entry.size &&
         sameTime(now.st_mtim, entry.modified) && sameTime(now.st_ctim, entry.changed);
}

}  // namespace

JudgedCopy::Removal JudgedCopy::removeCopied(const std::vector<CopiedEntry>& copied,
                                             Failure& failure) {
  bool kept = false;
  bool failed = false;
  for (const CopiedEntry& entry : copied) {
    const char* path = entry.path.c_str();
    if (entry.isFolder) {
      // A folder still holding something new or changed stays with it.
      const int error = ::rmdir(path) == 0 ? 0 : errno;
      StorageJudge::callAnswered();
      if (error == ENOTEMPTY || error == EEXIST) {
        kept = true;
      } else if (error != 0 && error != ENOENT) {
        failure.note(entry.path, error);
        failed = true;
      }
      continue;
    }
    struct stat now {};
    const int looked = ::lstat(path, &now) == 0 ? 0 : errno;
    StorageJudge::callAnswered();
    if (looked == ENOENT) continue;
    if (looked != 0) {
      failure.note(entry.path, looked);
      failed = true;
      continue;
    }
    if (!stillAsCopied(entry, now)) {
      kept = true;
      continue;
    }
    const int removed = ::unlink(path) == 0 ? 0 : errno;
    StorageJudge::callAnswered();
    if (removed != 0 && removed != ENOENT) {
      failure.note(entry.path, removed);
      failed = true;
    }
  }
  if (failed) return Removal::failed;
  return kept ? Removal::kept : Removal::removed;
}

bool JudgedCopy::removeTree(const fs::path& path, Failure& failure) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  StorageJudge::callAnswered();
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return true;
    failure.note(path, error.value());
    return false;
  }
  bool complete = true;
  if (status.type() == fs::file_type::directory) {
    std::vector<fs::path> entries;
    fs::directory_iterator entry(path, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
      entries.push_back(entry->path());
      StorageJudge::callAnswered();
    }
    if (error) {
      failure.note(path, error.value());
      return false;
    }
    for (const fs::path& inner : entries) complete = removeTree(inner, failure) && complete;
  }
  if (!fs::remove(path, error) && error) {
    failure.note(path, error.value());
    complete = false;
  }
  StorageJudge::callAnswered();
  return complete;
}

}  // namespace mivora
