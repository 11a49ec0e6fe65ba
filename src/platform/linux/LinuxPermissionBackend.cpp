#include "platform/linux/LinuxPermissionBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Paths.h"


namespace mivora {
namespace {

// gdbus gives up after its own timeout; ours only guards against a child that hangs anyway.
constexpr std::string_view kBusTimeoutSeconds = "2";
constexpr std::chrono::milliseconds kChildTimeout{3000};
constexpr std::size_t kMaxReplyBytes = 4096;

std::optional<std::string> readEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool isSet(const LinuxPermissionBackend::EnvironmentReader& environment, const char* name) {
  const auto value = environment(name);
  return value && !value->empty();
}

// Reads the child's standard output until it closes it, the cap is reached or time runs out.
// Answers whether the output ended before the deadline.
bool readUntilClosed(int fd, std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
  std::array<char, 512> buffer{};
  while (output.size() < kMaxReplyBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{.fd = fd, .events = POLLIN};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0;
    output.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return true;
}

bool waitForSuccess(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the command with no input, its output into `outputEnd` and its errors discarded. The
// child dies with the program: it is a helper of ours, never something the user started.
// Between fork and exec only async-signal-safe calls.
pid_t startHelper(std::vector<std::string>& arguments, int outputEnd) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child;  // the parent, or -1 when fork failed
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the program ended before the line above
  const int input = open("/dev/null", O_RDONLY);
  const int errors = open("/dev/null", O_WRONLY);
  if (input < 0 || errors < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(outputEnd, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0) {
    _exit(127);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

// Runs a command found on PATH, with no input and its errors discarded, and returns its
// standard output when it exits successfully in time.
std::optional<std::string> commandOutput(std::vector<std::string> arguments) {
  std::array<int, 2> pipeEnds{};
  if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = startHelper(arguments, pipeEnds[1]);
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return std::nullopt;
  }

  std::string output;
  const bool finished = readUntilClosed(pipeEnds[0], output);
  close(pipeEnds[0]);
  if (!finished) kill(child, SIGKILL);
  const bool succeeded = waitForSuccess(child);
  if (!finished || !succeeded) return std::nullopt;
  return output;
}

bool queryAccessibilityBus() {
  const auto reply =
      commandOutput({"gdbus", "call", "--session", "--timeout", std::string(kBusTimeoutSeconds),
                     "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                     "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
  return reply && LinuxPermissionBackend::parseBusBoolean(*reply);
}

LinuxPermissionBackend::Probes withSystemProbes(LinuxPermissionBackend::Probes probes) {
  if (!probes.environment) probes.environment = readEnvironment;
  if (!probes.accessibilityBusEnabled) probes.accessibilityBusEnabled = queryAccessibilityBus;
  // TODO: ask the calendar source once calendars are read; until then access is refused.
  if (!probes.calendarAccess) probes.calendarAccess = [] { return false; };
  if (!probes.homeFolder) probes.homeFolder = paths::home;
  return probes;
}

}  // namespace

LinuxPermissionBackend::LinuxPermissionBackend(Probes probes)
    : probes_(withSystemProbes(std::move(probes))) {}

bool LinuxPermissionBackend::isGranted(Grant grant) const {
  switch (grant) {
    case Grant::userFolders:
      return canListHomeFolder();
    case Grant::windowControl:
      return hasWindowControl();
    case Grant::calendar:
      return probes_.calendarAccess();
    case Grant::screenCapture:
      return displaySession(probes_.environment) == DisplaySession::x11;
  }
  return false;
}

// Linux has no consent prompts for these grants: asking changes nothing.
bool LinuxPermissionBackend::requestGrant(Grant grant) { return isGranted(grant); }

// TODO: list the running browsers of the supported-browser table once browser tabs exist.
std::vector<std::string> LinuxPermissionBackend::runningBrowsers() const { return {}; }

bool LinuxPermissionBackend::mayAutomate(const std::string& /*browserId*/, bool /*mayAskUser*/) {
  return false;
}

// TODO: show the matching page of the settings window once it exists.
void LinuxPermissionBackend::openSettingsPane(std::string_view /*anchor*/) {}

LinuxPermissionBackend::DisplaySession LinuxPermissionBackend::displaySession(
    const EnvironmentReader& environment) {
  const std::string sessionType = environment("XDG_SESSION_TYPE").value_or("");
  const bool wayland = sessionType == "wayland" || isSet(environment, "WAYLAND_DISPLAY");
  if (isSet(environment, "DISPLAY") && (sessionType == "x11" || !wayland)) {
    return DisplaySession::x11;
  }
  return wayland ? DisplaySession::wayland : DisplaySession::none;
}

bool LinuxPermissionBackend::parseBusBoolean(std::string_view reply) {
  constexpr std::string_view kWhitespace = " \t\r\n";
  const auto first = reply.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return false;
  const auto last = reply.find_last_not_of(kWhitespace);
  return reply.substr(first, last - first + 1) == "(<true>,)";
}

bool LinuxPermissionBackend::hasWindowControl() const {
  // X11 lets every client read and switch the window list.
  if (displaySession(probes_.environment) == DisplaySession::x11) return true;
  return probes_.accessibilityBusEnabled();
}

bool LinuxPermissionBackend::canListHomeFolder() const {
  std::error_code error;
  std::filesystem::directory_iterator listing(probes_.homeFolder(), error);
  return !error;
}

}  // namespace mivora
