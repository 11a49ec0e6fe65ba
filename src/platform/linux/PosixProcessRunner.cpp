#include "platform/linux/PosixProcessRunner.h"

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
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/linux/OwnedPipe.h"
#include "platform/linux/SpawnSettings.h"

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

// posix_spawn rather than fork: it does not copy the program's page tables, and reports a
// failed exec as its own result.
std::vector<char*> nullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<Child> launch(const std::string& program, const std::vector<std::string>& arguments,
                            const Options& options) {
  auto output = OwnedPipe::make();
  if (!output) return std::nullopt;
  // /dev/null as input and as the stream not collected, the pipe as the collected one (output,
  // or error output), and no other descriptor of ours.
  const int collected = options.collectErrorOutput ? STDERR_FILENO : STDOUT_FILENO;
  const int discarded = options.collectErrorOutput ? STDOUT_FILENO : STDERR_FILENO;
  SpawnSettings settings;
  settings.nullDevice(STDIN_FILENO, O_RDONLY)
      .duplicate(output->writeEnd.get(), collected)
      .nullDevice(discarded, O_WRONLY)
      .closeTheRest();
  if (!settings.complete()) return std::nullopt;

  auto argv = nullTerminated(arguments);
  std::vector<char*> chosenEnvironment;
  if (options.environment) chosenEnvironment = nullTerminated(*options.environment);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), settings.files(), settings.attributes(), argv.data(),
                  options.environment ? chosenEnvironment.data() : environ) != 0) {
    return std::nullopt;
  }
  output->writeEnd.reset();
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
  std::array<char, 16384> buffer{};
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

// Sleeps until the child prints, closes its output or ends, or `left` has passed; with a stop
// token, wakes this often to look at it.
constexpr std::chrono::milliseconds kStopPollInterval{50};

void awaitActivity(const OwnedFd& output, const OwnedFd& exitWatch, Clock::duration left,
                   bool stoppable) {
  std::array<pollfd, 2> watched{};
  nfds_t count = 0;
  if (output) watched[count++] = {.fd = output.get(), .events = POLLIN};
  if (exitWatch) watched[count++] = {.fd = exitWatch.get(), .events = POLLIN};
  // Never negative: poll would wait for ever.
  auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                       std::chrono::milliseconds::zero());
  if (!exitWatch) wait = std::min(wait, kExitPollInterval);
  if (stoppable) wait = std::min(wait, kStopPollInterval);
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

// Reads the output to its end while waiting for the exit; at the time-out or a stop request
// asks the tool to end, and kills it when it has not ended after the grace. Returns once the
// child is reaped.
Ending collect(Child& child, const Options& options, Result& result) {
  const OwnedFd exitWatch = watchExit(child.pid);
  auto deadline = Clock::now() + options.timeout;
  bool askedToEnd = false;
  Ending ending;
  while (!ending.ended) {
    const auto now = Clock::now();
    const bool stopRequested = options.stop.stop_requested();
    if (!askedToEnd && (stopRequested || now >= deadline)) {
      askedToEnd = true;
      (stopRequested ? result.stopped : result.timedOut) = true;
      signalTool(child.pid, SIGTERM);
      deadline = now + kTerminationGrace;
    } else if (askedToEnd && now >= deadline) {
      signalTool(child.pid, SIGKILL);
      ending = {.ended = true, .waitStatus = waitBlocking(child.pid)};
      break;
    }
    awaitActivity(child.output, exitWatch, deadline - Clock::now(), options.stop.stop_possible());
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
  auto child = launch(*program, arguments, options);
  if (!child) return result;
  result.launched = true;
  recordEnding(collect(*child, options, result), result);
  return result;
}

}  // namespace mivora
