#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace mivora {
namespace {

enum class Attempt { taken, busy, failed };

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
                   std::stop_token stop) {
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    const Attempt attempt = tryLock(descriptor);
    if (attempt == Attempt::taken) {
      descriptor_ = descriptor;
      outcome_ = Outcome::held;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (attempt == Attempt::failed) {
      outcome_ = Outcome::unavailable;
    } else if (stop.stop_requested()) {
      outcome_ = Outcome::stopped;
    } else if (now >= deadline) {
      outcome_ = Outcome::timedOut;
    } else {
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
