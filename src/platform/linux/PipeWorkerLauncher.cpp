#include "platform/linux/PipeWorkerLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/linux/OwnedPipe.h"
#include "platform/linux/SpawnSettings.h"

extern char** environ;

namespace mivora {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = WorkerProcess::Outcome;

// A worker asked to end that is still there this much later is killed.
constexpr std::chrono::milliseconds kTerminationGrace{2'000};
// Bytes taken from a pipe at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A write to a worker that has gone must fail with EPIPE rather than end the program. Children
// get every signal back at its default when they start.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// The worker's standard error, copied to the callable by a thread of its own until it ends.
class ErrorStream {
 public:
  void markEnded() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  void awaitEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;  // guarded by mutex_
};

// Detached: it ends with the pipe, which may outlive the worker's handle.
void startErrorReader(OwnedFd errorEnd, std::shared_ptr<ErrorStream> stream,
                      WorkerLauncher::ErrorOutput errorOutput) {
  std::thread([fd = std::move(errorEnd), stream, errorOutput = std::move(errorOutput)] {
    std::array<char, kReadChunk> buffer{};
    for (;;) {
      const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      if (errorOutput) errorOutput(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    stream->markEnded();
  }).detach();
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX));
}

// Waits until `fd` is ready for `events` or the deadline passes. False at the deadline.
bool awaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd watched{.fd = fd, .events = events};
    const int ready = poll(&watched, 1, millisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the read or write that follows reports it
  }
}

// Waits for the child to end for at most `limit`, then kills it; reaps it either way.
void reap(pid_t child, std::chrono::milliseconds limit) {
  const OwnedFd exitWatch(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  if (exitWatch) {
    pollfd watched{.fd = exitWatch.get(), .events = POLLIN};
    while (poll(&watched, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == 0) {
    if (kill(-child, SIGKILL) != 0) kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

class PipeWorkerProcess final : public WorkerProcess {
 public:
  PipeWorkerProcess(pid_t pid, OwnedFd input, OwnedFd output, std::shared_ptr<ErrorStream> errors)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)), errors_(std::move(errors)) {}
  ~PipeWorkerProcess() override { terminate(); }
  PipeWorkerProcess(const PipeWorkerProcess&) = delete;
  PipeWorkerProcess& operator=(const PipeWorkerProcess&) = delete;

  int processId() const override { return pid_; }

  bool isRunning() override {
    std::lock_guard lock(mutex_);
    return !handedOver_ && !reapedLocked();
  }

  std::optional<Exit> awaitExit(std::chrono::milliseconds limit) override {
    {
      std::lock_guard lock(mutex_);
      if (handedOver_ || reapedLocked()) return exit_;
    }
    // The pid stays ours while it is not reaped, and only this object reaps it.
    const OwnedFd exitWatch(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    if (exitWatch && limit.count() > 0) {
      pollfd watched{.fd = exitWatch.get(), .events = POLLIN};
      while (poll(&watched, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
      }
    }
    std::lock_guard lock(mutex_);
    if (!handedOver_) reapedLocked();
    return exit_;
  }

  Outcome write(std::string_view bytes, Deadline deadline) override {
    while (!bytes.empty()) {
      if (!awaitReady(input_.get(), POLLOUT, deadline)) return Outcome::timedOut;
      const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
      if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (written <= 0) return Outcome::ended;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Outcome::done;
  }

  Outcome read(std::string& into, std::size_t maxBytes, Deadline deadline) override {
    std::array<char, kReadChunk> buffer{};
    const std::size_t wanted = std::clamp<std::size_t>(maxBytes, 1, buffer.size());
    for (;;) {
      if (!awaitReady(output_.get(), POLLIN, deadline)) return Outcome::timedOut;
      const ssize_t count = ::read(output_.get(), buffer.data(), wanted);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) return Outcome::ended;
      into.append(buffer.data(), static_cast<std::size_t>(count));
      return Outcome::done;
    }
  }

  void awaitErrorOutput(std::chrono::milliseconds limit) override { errors_->awaitEnd(limit); }

  void kill() override {
    std::lock_guard lock(mutex_);
    if (handedOver_) return;
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  }

  void terminate() override {
    std::lock_guard lock(mutex_);
    input_.reset();
    output_.reset();
    if (handedOver_) return;
    handedOver_ = true;
    if (::kill(-pid_, SIGTERM) != 0) ::kill(pid_, SIGTERM);
    std::thread([pid = pid_] { reap(pid, kTerminationGrace); }).detach();
  }

 private:
  // Reaps the child when it has ended, keeping how; true once it is gone. Under mutex_.
  bool reapedLocked() {
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return false;
    handedOver_ = true;  // reaped (or gone): nobody signals this pid again
    if (reaped == pid_ && WIFSIGNALED(status)) {
      exit_ = Exit{.signalled = true, .number = WTERMSIG(status)};
    } else if (reaped == pid_ && WIFEXITED(status)) {
      exit_ = Exit{.number = WEXITSTATUS(status)};
    }
    return true;
  }

  const pid_t pid_;
  OwnedFd input_;
  OwnedFd output_;
  const std::shared_ptr<ErrorStream> errors_;
  std::mutex mutex_;
  // Reaped, or handed to the reaper: the pid may belong to someone else by now.
  bool handedOver_ = false;  // guarded by mutex_
  std::optional<Exit> exit_;  // guarded by mutex_; how it ended, once reaped here
};

}  // namespace

WorkerLauncher::Launched PipeWorkerLauncher::launch(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    ErrorOutput errorOutput) {
  ignoreBrokenPipes();
  auto input = OwnedPipe::make();
  auto output = OwnedPipe::make();
  auto error = OwnedPipe::make();
  if (!input || !output || !error) return errno != 0 ? errno : EMFILE;
  // The three pipes are the worker's standard streams, and no other descriptor of ours.
  SpawnSettings settings;
  settings.duplicate(input->readEnd.get(), STDIN_FILENO)
      .duplicate(output->writeEnd.get(), STDOUT_FILENO)
      .duplicate(error->writeEnd.get(), STDERR_FILENO)
      .closeTheRest();
  if (!settings.complete()) return ENOMEM;

  const std::string programPath = program.string();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(programPath.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (const int failure = posix_spawn(&pid, programPath.c_str(), settings.files(),
                                      settings.attributes(), argv.data(), environ)) {
    return failure;
  }
  setNonBlocking(input->writeEnd.get());
  setNonBlocking(output->readEnd.get());
  auto errors = std::make_shared<ErrorStream>();
  startErrorReader(std::move(error->readEnd), errors, std::move(errorOutput));
  return std::make_unique<PipeWorkerProcess>(pid, std::move(input->writeEnd),
                                             std::move(output->readEnd), std::move(errors));
}

bool PipeWorkerLauncher::isExecutable(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace mivora
