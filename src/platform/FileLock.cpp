#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace mivora {
namespace {

enum class Attempt { taken, busy, failed };

std::string systemText(int error) { return std::generic_category().message(error); }

// Why `open` refused the file, from its error.
std::string openingProblem(int error) {
  switch (error) {
    case ELOOP:
      return "a symbolic link is in its place, and the lock never follows one";
    case EISDIR:
      return "a folder is in its place";
    case ENOENT:
      return "its folder is missing";
    default:
      return "it cannot be opened (" + systemText(error) + ")";
  }
}

bool isRegularFile(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

Attempt tryLock(int descriptor) {
  while (true) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return Attempt::taken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Attempt::busy : Attempt::failed;
  }
}

// Returns at the end of the pause, or at once when `stop` is requested.
void pause(std::chrono::steady_clock::duration duration, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });
}

// Whether the open file is the one at the path now (a waiter may have taken the lock over
// and put a new file in its place).
bool isAtPath(int descriptor, const std::filesystem::path& file) {
  struct stat open {};
  struct stat atPath {};
  return ::fstat(descriptor, &open) == 0 && ::lstat(file.c_str(), &atPath) == 0 &&
         open.st_dev == atPath.st_dev && open.st_ino == atPath.st_ino;
}

// The process whose lock on the open file /proc/locks shows; 0 when none is shown.
int holderOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return 0;
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", ::major(status.st_dev),
                ::minor(status.st_dev), static_cast<unsigned long long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    int process = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;  // a waiter's line has "->"
    if (fields >> mode >> access >> process >> file && file == wanted) return process;
  }
  return 0;
}

// Whether the process has ended: a zombie, or dead, though its files may still be held by a
// thread of it that the kernel has not let go of.
bool hasEnded(int process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;  // gone, or not to be seen: not judged
  const std::size_t end = line.rfind(')');
  if (end == std::string::npos || end + 2 >= line.size()) return false;
  const char state = line[end + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

int FileLock::open(const std::filesystem::path& file) {
  // O_NOFOLLOW: a link in the file's place is refused, never followed to create a file where
  // it points.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    problem_ = openingProblem(errno);
    return -1;
  }
  if (!isRegularFile(descriptor)) {
    problem_ = "something other than a file is in its place";
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

bool FileLock::takeOver(const std::filesystem::path& file, int endedHolders) {
  // One take-over at a time: a waiter that came second finds the ended holder's file gone from
  // the path, and waits on the new holder instead of putting its own file over that one's.
  const int guard = ::open((file.string() + ".takeover").c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (guard < 0) return false;
  const bool tookOver = tryLock(guard) == Attempt::taken && isAtPath(endedHolders, file) &&
                        putLockedFileInPlace(file);
  ::close(guard);  // lets the guard go
  return tookOver;
}

bool FileLock::putLockedFileInPlace(const std::filesystem::path& file) {
  std::string name = file.string() + ".XXXXXX";
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return false;
  if (tryLock(descriptor) != Attempt::taken || ::rename(name.c_str(), file.c_str()) != 0) {
    ::unlink(name.c_str());
    ::close(descriptor);
    return false;
  }
  // Something not taking the lock over may have put its own file in place just after.
  if (!isAtPath(descriptor, file)) {
    ::close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  outcome_ = Outcome::held;
  return true;
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
                   std::stop_token stop, const std::function<void()>& waiting) {
  int descriptor = open(file);
  if (descriptor < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto nextHolderLook = std::chrono::steady_clock::now();
  bool toldWaiting = false;
  while (true) {
    const Attempt attempt = tryLock(descriptor);
    const int lockError = errno;
    const bool moved = attempt != Attempt::failed && !isAtPath(descriptor, file);
    if (attempt == Attempt::taken && !moved) {
      descriptor_ = descriptor;
      outcome_ = Outcome::held;
      return;
    }
    if (moved) {
      // Taken over meanwhile: the lock is that of the file at the path now.
      ::close(descriptor);
      descriptor = open(file);
      if (descriptor < 0) return;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (attempt == Attempt::failed) {
      outcome_ = Outcome::unavailable;
      problem_ = "it cannot be locked (" + systemText(lockError) + ")";
    } else if (stop.stop_requested()) {
      outcome_ = Outcome::stopped;
    } else if (now >= deadline) {
      outcome_ = Outcome::timedOut;
    } else {
      if (!std::exchange(toldWaiting, true) && waiting) waiting();
      if (now >= nextHolderLook) {
        nextHolderLook = now + kHolderLookInterval;
        if (const int holder = holderOf(descriptor);
            holder != 0 && hasEnded(holder) && takeOver(file, descriptor)) {
          tookOverFrom_ = holder;
          ::close(descriptor);
          return;
        }
      }
      pause(std::min<std::chrono::steady_clock::duration>(kRetryInterval, deadline - now), stop);
      continue;
    }
    ::close(descriptor);
    return;
  }
}

FileLock::~FileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);  // closing the last descriptor lets the lock go
}

}  // namespace mivora
