#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
                   std::stop_token stop, const std::function<void()>& waiting) {
  // O_NOFOLLOW: a link in the file's place is refused, never followed to create a file where
  // it points.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    problem_ = openingProblem(errno);
    return;
  }
  if (!isRegularFile(descriptor)) {
    problem_ = "something other than a file is in its place";
    ::close(descriptor);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool toldWaiting = false;
  while (true) {
    const Attempt attempt = tryLock(descriptor);
    const int lockError = errno;
    if (attempt == Attempt::taken) {
      descriptor_ = descriptor;
      outcome_ = Outcome::held;
      return;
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
