#include "platform/linux/JudgedUserStorage.h"

#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace mivora {
namespace {

// What a call found, shared with the work that may outlive the wait for it.
template <class T>
struct Found {
  std::mutex mutex;
  std::optional<T> value;  // guarded by mutex
  int error = 0;           // guarded by mutex
  bool storageFailed = false;  // the error tells the storage is gone; guarded by mutex
};

UserStorage::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return UserStorage::Kind::file;
  if (S_ISDIR(mode)) return UserStorage::Kind::folder;
  if (S_ISLNK(mode)) return UserStorage::Kind::link;
  return UserStorage::Kind::other;
}

UserStorage::Kind kindOf(unsigned char type) {
  switch (type) {
    case DT_REG: return UserStorage::Kind::file;
    case DT_DIR: return UserStorage::Kind::folder;
    case DT_LNK: return UserStorage::Kind::link;
    default: return UserStorage::Kind::other;
  }
}

Date dateOf(const timespec& time) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(time.tv_sec) +
                                                         std::chrono::nanoseconds(time.tv_nsec)));
}

UserStorage::Status statusFrom(const struct stat& values) {
  UserStorage::Status status{.kind = kindOf(values.st_mode),
                             .size = static_cast<std::uint64_t>(values.st_size)};
  status.modified = dateOf(values.st_mtim);
  status.changed = dateOf(values.st_ctim);
  return status;
}

// Errors that tell nothing is there for this user: answered, with no value.
std::optional<UserStorage::Status> statusOf(const std::string& path, bool followLinks) {
  struct stat values {};
  const int result = followLinks ? ::stat(path.c_str(), &values) : ::lstat(path.c_str(), &values);
  if (result != 0) return std::nullopt;
  return statusFrom(values);
}

std::optional<std::string> canonicalOf(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                        &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> linkOf(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::optional<std::vector<UserStorage::Entry>> entriesOf(const std::string& folder,
                                                         bool withValues) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  std::vector<UserStorage::Entry> entries;
  errno = 0;
  // Judged per call: a folder of many entries on a share answering each call slowly is listed
  // whole.
  StorageJudge::callAnswered();
  while (const dirent* entry = ::readdir(stream)) {
    StorageJudge::callAnswered();
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      UserStorage::Entry found{.name = std::string(name), .kind = kindOf(entry->d_type)};
      if (withValues || entry->d_type == DT_UNKNOWN) {
        struct stat values {};
        if (::fstatat(fd, entry->d_name, &values, AT_SYMLINK_NOFOLLOW) == 0) {
          found.kind = kindOf(values.st_mode);
          if (withValues) found.values = statusFrom(values);
        }
        StorageJudge::callAnswered();
      }
      entries.push_back(std::move(found));
    }
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  errno = error;
  if (error != 0) return std::nullopt;
  return entries;
}

// The regular file at `path` opened for reading, not through a link in its last part, never
// waiting on a pipe; -1 with errno set when it cannot be.
int openRegular(const std::string& path, struct stat& values) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  int error = 0;
  if (::fstat(fd, &values) != 0) {
    error = errno;
  } else if (!S_ISREG(values.st_mode)) {
    error = EINVAL;
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

// An open file, closed at the end of its scope with the errno of what came before kept.
struct OpenFile {
  int fd;
  ~OpenFile() {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
};

// Fills `size` bytes at `into` from the file's byte `offset` on, fewer only at its end, telling
// the judge of each read that returned: the number read, or -1 with errno set.
ssize_t fill(int fd, char* into, std::size_t size, std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got =
        ::pread(fd, into + filled, size - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    StorageJudge::callAnswered();
  }
  return static_cast<ssize_t>(filled);
}

std::optional<std::string> bytesOf(const std::string& path, std::uint64_t offset,
                                   std::size_t maxBytes) {
  struct stat values {};
  const OpenFile file{openRegular(path, values)};
  if (file.fd < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(values.st_size);
  std::string bytes;
  bytes.resize(offset < size ? std::min<std::uint64_t>(maxBytes, size - offset) : 0);
  std::size_t filled = 0;
  // A file that grew since its size was asked is read up to the bound.
  while (filled < maxBytes) {
    if (filled == bytes.size()) bytes.resize(std::min(maxBytes, bytes.size() + 4096));
    const ssize_t got =
        fill(file.fd, bytes.data() + filled, bytes.size() - filled, offset + filled);
    if (got < 0) return std::nullopt;
    filled += static_cast<std::size_t>(got);
    if (filled < bytes.size()) break;  // the file's end
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<bool> piecesOf(const std::string& path, std::size_t pieceBytes,
                             const std::function<bool(std::string_view)>& take) {
  struct stat values {};
  const OpenFile file{openRegular(path, values)};
  if (file.fd < 0) return std::nullopt;
  std::vector<char> piece(std::max<std::size_t>(pieceBytes, 1));
  for (std::uint64_t offset = 0;;) {
    StorageJudge::callAnswered();
    const ssize_t got = fill(file.fd, piece.data(), piece.size(), offset);
    if (got < 0) return std::nullopt;
    const auto filled = static_cast<std::size_t>(got);
    offset += filled;
    if (filled == 0 || !take(std::string_view(piece.data(), filled)) || filled < piece.size()) {
      break;
    }
  }
  return true;
}

// The most the kernel keeps of one extended attribute's value.
constexpr std::size_t kMaxAttributeBytes = 64 * 1024;

std::optional<std::string> attributeOf(const std::string& path, const std::string& name,
                                       bool followLinks) {
  const auto get = [&](void* into, std::size_t size) {
    return followLinks ? ::getxattr(path.c_str(), name.c_str(), into, size)
                       : ::lgetxattr(path.c_str(), name.c_str(), into, size);
  };
  const ssize_t size = get(nullptr, 0);
  if (size < 0) return std::nullopt;
  StorageJudge::callAnswered();
  if (static_cast<std::size_t>(size) > kMaxAttributeBytes) {
    errno = E2BIG;
    return std::nullopt;
  }
  std::string value(static_cast<std::size_t>(size), '\0');
  // The value may have grown since it was measured: ERANGE then, and nothing.
  const ssize_t read = size == 0 ? 0 : get(value.data(), value.size());
  if (read < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(read));
  return value;
}

// Whether the storage `path` reaches (through a link, maybe onto a share) fails at its mount
// point too: an error met below a mount that has just gone away (a share unmounted while a call
// on it was under way) tells nothing of the storage that holds the path now, and a file the
// storage cannot read is not the storage gone.
bool mountFails(const std::weak_ptr<StorageJudge>& judge, const std::string& path) {
  const std::shared_ptr<StorageJudge> judging = judge.lock();
  const std::string mount =
      judging ? judging->findStorage(path) : StorageJudge::storageOf(path);
  struct stat values {};
  return ::stat(mount.c_str(), &values) != 0 &&
         StorageJudge::isStorageFailure(errno);
}

}  // namespace

JudgedUserStorage::JudgedUserStorage(std::shared_ptr<StorageJudge> judge)
    : judge_(std::move(judge)), ownStorage_(StorageJudge::storageOf(paths::xdgStateHome().string())) {}

bool JudgedUserStorage::passesOver(const std::string& path) const {
  return judge_->waits(path) && judge_->storageReached(path) != ownStorage_;
}

bool JudgedUserStorage::waits(const std::string& path) const { return passesOver(path); }

template <class T, class Call>
UserStorage::Answer<T> JudgedUserStorage::ask(const std::string& path, Call call) const {
  Answer<T> answer;
  if (!passesOver(path) && judge_->waits(path)) {
    // The program's own storage: asked here, as its own state is.
    errno = 0;
    answer.value = call(path);
    answer.error = answer.value ? 0 : errno;
    answer.outcome = Outcome::answered;
    return answer;
  }
  auto found = std::make_shared<Found<T>>();
  const StorageJudge::Answer outcome = judge_->attempt(path, [judge = std::weak_ptr(judge_), found, path, call] {
    errno = 0;
    std::optional<T> value = call(path);
    const int error = value ? 0 : errno;
    // An error that is not the storage's own keeps its errno: a file the storage cannot read
    // is unreadable for now, never taken for gone.
    const bool storageFailed = StorageJudge::isStorageFailure(error) && mountFails(judge, path);
    std::lock_guard lock(found->mutex);
    found->value = std::move(value);
    found->error = error;
    found->storageFailed = storageFailed;
  });
  if (outcome == StorageJudge::Answer::waits) return answer;
  std::lock_guard lock(found->mutex);
  answer.error = found->error;
  if (!found->value && found->storageFailed && judge_->noteFailed(path, found->error)) {
    answer.outcome = Outcome::failed;
    return answer;
  }
  answer.outcome = Outcome::answered;
  answer.value = std::move(found->value);
  return answer;
}

UserStorage::Answer<UserStorage::Status> JudgedUserStorage::status(const std::string& path,
                                                                   bool followLinks) const {
  return ask<Status>(path, [followLinks](const std::string& at) { return statusOf(at, followLinks); });
}

UserStorage::Answer<std::string> JudgedUserStorage::canonical(const std::string& path) const {
  return ask<std::string>(path, canonicalOf);
}

UserStorage::Answer<std::string> JudgedUserStorage::readLink(const std::string& path) const {
  return ask<std::string>(path, linkOf);
}

UserStorage::Answer<std::vector<UserStorage::Entry>> JudgedUserStorage::list(
    const std::string& folder, bool withValues) const {
  return ask<std::vector<Entry>>(
      folder, [withValues](const std::string& at) { return entriesOf(at, withValues); });
}

UserStorage::Answer<std::string> JudgedUserStorage::read(const std::string& path,
                                                         std::size_t maxBytes) const {
  return readAt(path, 0, maxBytes);
}

UserStorage::Answer<std::string> JudgedUserStorage::readAt(const std::string& path,
                                                           std::uint64_t offset,
                                                           std::size_t maxBytes) const {
  return ask<std::string>(
      path, [offset, maxBytes](const std::string& at) { return bytesOf(at, offset, maxBytes); });
}

UserStorage::Answer<std::string> JudgedUserStorage::attribute(const std::string& path,
                                                              const std::string& name,
                                                              bool followLinks) const {
  return ask<std::string>(path, [name, followLinks](const std::string& at) {
    return attributeOf(at, name, followLinks);
  });
}

UserStorage::Answer<bool> JudgedUserStorage::readInPieces(const std::string& path,
                                                          std::size_t pieceBytes,
                                                          const Take& take) const {
  // The caller's `take` is reached through this while the caller waits; work left behind finds
  // it gone and reads no further. What `take` throws reaches the caller, not the door's thread.
  struct Taker {
    std::mutex mutex;
    const Take* take = nullptr;  // guarded by mutex
    std::exception_ptr thrown;   // guarded by mutex
  };
  auto taker = std::make_shared<Taker>();
  taker->take = &take;
  const auto handOver = [taker](std::string_view piece) {
    std::lock_guard lock(taker->mutex);
    if (taker->take == nullptr || taker->thrown) return false;
    try {
      return (*taker->take)(piece);
    } catch (...) {
      taker->thrown = std::current_exception();
      return false;
    }
  };
  Answer<bool> answer = ask<bool>(path, [pieceBytes, handOver](const std::string& at) {
    return piecesOf(at, pieceBytes, handOver);
  });
  std::exception_ptr thrown;
  {
    std::lock_guard lock(taker->mutex);
    taker->take = nullptr;
    thrown = taker->thrown;
  }
  if (thrown) std::rethrow_exception(thrown);
  return answer;
}

}  // namespace mivora
