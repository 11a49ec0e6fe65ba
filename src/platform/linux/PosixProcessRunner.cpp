#include "platform/linux/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

extern char** environ;

namespace mivora {
namespace {

using Clock = std::chrono::steady_clock;
using Options = ProcessRunner::Options;
using Result = ProcessRunner::Result;

// A tool that does not end when asked at the time-out is killed this much later.
constexpr std::chrono::milliseconds kTerminationGrace{500};
// Without a pidfd the exit is noticed by looking this often.
constexpr std::chrono::milliseconds kExitPollInterval{10};
// Where programs are looked up when PATH is unset.
constexpr std::string_view kFallbackSearchPath = "/usr/local/bin:/usr/bin:/bin";
// In the child, the pipe that reports a failed exec sits right above the standard streams.
constexpr int kLaunchReportFd = 3;
// Closing descriptors one by one (only when close_range is missing) stops here.
constexpr long kMaxDescriptorToClose = 65536;
constexpr int kLaunchFailedExit = 127;

class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The child moves its descriptors onto 0 to 2 first; one that already sat there (in a program
// started with a standard stream closed) would be overwritten before its turn.
OwnedFd aboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return OwnedFd(fd);
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return OwnedFd(moved);
}

struct Pipe {
  OwnedFd readEnd;
  OwnedFd writeEnd;
};

std::optional<Pipe> makePipe() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  Pipe made{aboveStandardStreams(ends[0]), aboveStandardStreams(ends[1])};
  if (!made.readEnd || !made.writeEnd) return std::nullopt;
  return made;
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A name is looked up in PATH's absolute folders only: an empty or relative entry would run
// whatever lies in the current folder.
std::optional<std::string> findProgram(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    return isExecutableFile(program) ? std::optional(program) : std::nullopt;
  }
  const char* variable = std::getenv("PATH");
  std::string_view searchPath = variable != nullptr ? variable : kFallbackSearchPath;
  while (!searchPath.empty()) {
    const auto colon = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, colon);
    searchPath = colon == std::string_view::npos ? std::string_view{} : searchPath.substr(colon + 1);
    if (!folder.starts_with('/')) continue;
    std::string candidate = std::string(folder) + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// Everything the child needs, made before the fork: after it, the child may only make
// async-signal-safe calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int nullDevice;
  int outputEnd;
  int launchReport;
  pid_t parent;
  long maxDescriptor;
};

[[noreturn]] void reportLaunchFailure(int reportFd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(reportFd, &error, sizeof error);
  _exit(kLaunchFailedExit);
}

// Signals ignored or blocked here would stay so in the tool, and a handler of ours must not run
// in the child before the exec.
void restoreDefaultSignals() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    sigaction(signalNumber, &byDefault, nullptr);  // fails harmlessly for KILL, STOP and reserved
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeDescriptorsAbove(int lowest, long maxDescriptor) {
  if (close_range(static_cast<unsigned>(lowest), ~0U, 0) == 0) return;
  for (long fd = lowest; fd < maxDescriptor; ++fd) close(static_cast<int>(fd));
}

// Runs in the child between fork and exec.
[[noreturn]] void becomeTool(const ChildPlan& plan) {
  // The parent thread waits for the tool until it is reaped, so this fires only when the
  // program itself has gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != plan.parent) _exit(kLaunchFailedExit);  // it went before the line above
  setpgid(0, 0);
  if (dup2(plan.nullDevice, STDIN_FILENO) < 0 || dup2(plan.outputEnd, STDOUT_FILENO) < 0 ||
      dup2(plan.nullDevice, STDERR_FILENO) < 0) {
    reportLaunchFailure(plan.launchReport);
  }
  if (plan.launchReport != kLaunchReportFd && dup2(plan.launchReport, kLaunchReportFd) < 0) {
    reportLaunchFailure(plan.launchReport);
  }
  fcntl(kLaunchReportFd, F_SETFD, FD_CLOEXEC);
  closeDescriptorsAbove(kLaunchReportFd + 1, plan.maxDescriptor);
  restoreDefaultSignals();
  execve(plan.program, plan.argv, plan.envp);
  reportLaunchFailure(kLaunchReportFd);
}

// Blocks until the child has exec'd (the report pipe closes empty) or failed to (it carries
// the error).
bool launchFailed(int reportFd) {
  int error = 0;
  ssize_t count = 0;
  do {
    count = read(reportFd, &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  return count > 0;
}

std::optional<int> waitBlocking(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

struct Child {
  pid_t pid = -1;
  OwnedFd output;
};

std::optional<Child> launch(const std::string& program, const std::vector<std::string>& arguments) {
  OwnedFd nullDevice = aboveStandardStreams(open("/dev/null", O_RDWR | O_CLOEXEC));
  auto output = makePipe();
  auto report = makePipe();
  if (!nullDevice || !output || !report) return std::nullopt;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const long openMax = sysconf(_SC_OPEN_MAX);
  const ChildPlan plan{.program = program.c_str(),
                       .argv = argv.data(),
                       .envp = environ,
                       .nullDevice = nullDevice.get(),
                       .outputEnd = output->writeEnd.get(),
                       .launchReport = report->writeEnd.get(),
                       .parent = getpid(),
                       .maxDescriptor = openMax > 0 ? std::min(openMax, kMaxDescriptorToClose)
                                                    : kMaxDescriptorToClose};

  // No signal handler of ours may run in the child before it has restored the defaults.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) becomeTool(plan);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return std::nullopt;

  output->writeEnd.reset();
  report->writeEnd.reset();
  if (launchFailed(report->readEnd.get())) {
    waitBlocking(pid);
    return std::nullopt;
  }
  fcntl(output->readEnd.get(), F_SETFL, fcntl(output->readEnd.get(), F_GETFL) | O_NONBLOCK);
  return Child{.pid = pid, .output = std::move(output->readEnd)};
}

void appendOutput(Result& result, const char* bytes, std::size_t count, std::size_t maxBytes) {
  const std::size_t room = maxBytes - std::min(maxBytes, result.output.size());
  result.output.append(bytes, std::min(count, room));
  if (count > room) result.outputTruncated = true;
}

// Reads what the pipe holds now. False once it has reached its end (or failed).
bool readAvailable(int fd, Result& result, std::size_t maxBytes) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      appendOutput(result, buffer.data(), static_cast<std::size_t>(count), maxBytes);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

// Sleeps until the child prints, closes its output or ends, or `left` has passed.
void awaitActivity(const OwnedFd& output, const OwnedFd& exitWatch, Clock::duration left) {
  std::array<pollfd, 2> watched{};
  nfds_t count = 0;
  if (output) watched[count++] = {.fd = output.get(), .events = POLLIN};
  if (exitWatch) watched[count++] = {.fd = exitWatch.get(), .events = POLLIN};
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
  if (!exitWatch) wait = std::min(wait, kExitPollInterval);
  poll(watched.data(), count, static_cast<int>(wait.count()));
}

// Readable once the child has ended. Called through syscall: the C library's declaration lacks
// C linkage in this release.
OwnedFd watchExit(pid_t child) {
  return OwnedFd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
}

struct Ending {
  bool ended = false;
  std::optional<int> waitStatus;  // none when someone else reaped it
};

Ending reapIfEnded(pid_t child) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(child, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return {};
  if (reaped < 0) return {.ended = true};
  return {.ended = true, .waitStatus = status};
}

// The whole group: a shell's commands end with it.
void signalTool(pid_t child, int signalNumber) {
  if (kill(-child, signalNumber) != 0) kill(child, signalNumber);
}

// Reads the output to its end while waiting for the exit; at the time-out asks the tool to
// end, and kills it when it has not ended after the grace. Returns once the child is reaped.
Ending collect(Child& child, const Options& options, Result& result) {
  const OwnedFd exitWatch = watchExit(child.pid);
  auto deadline = Clock::now() + options.timeout;
  Ending ending;
  while (!ending.ended) {
    const auto now = Clock::now();
    if (now >= deadline && !result.timedOut) {
      result.timedOut = true;
      signalTool(child.pid, SIGTERM);
      deadline = now + kTerminationGrace;
    } else if (now >= deadline) {
      signalTool(child.pid, SIGKILL);
      ending = {.ended = true, .waitStatus = waitBlocking(child.pid)};
      break;
    }
    awaitActivity(child.output, exitWatch, deadline - Clock::now());
    if (child.output && !readAvailable(child.output.get(), result, options.maxOutputBytes)) {
      child.output.reset();
    }
    ending = reapIfEnded(child.pid);
  }
  // What it printed just before it ended; a process it left behind may hold the pipe open.
  if (child.output) readAvailable(child.output.get(), result, options.maxOutputBytes);
  return ending;
}

void recordEnding(const Ending& ending, Result& result) {
  if (!ending.waitStatus) return;
  const int status = *ending.waitStatus;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ProcessRunner::Result PosixProcessRunner::run(const std::vector<std::string>& arguments,
                                              const Options& options) {
  Result result;
  if (arguments.empty()) return result;
  const auto program = findProgram(arguments.front());
  if (!program) return result;
  auto child = launch(*program, arguments);
  if (!child) return result;
  result.launched = true;
  recordEnding(collect(*child, options, result), result);
  return result;
}

}  // namespace mivora
