#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace mivora::platformtest {

// Starts a program found on PATH with the test's environment, its output discarded; its
// process id, 0 when it could not start.
inline pid_t spawnQuietly(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) child = 0;
  posix_spawn_file_actions_destroy(&files);
  return child;
}

// Runs a program found on PATH with the test's environment, its output discarded; whether it
// exited with 0.
inline bool runProgram(std::vector<std::string> arguments) {
  const pid_t child = spawnQuietly(std::move(arguments));
  if (child == 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program started in the background, ended with SIGTERM when this goes.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(std::vector<std::string> arguments)
      : pid_(spawnQuietly(std::move(arguments))) {}
  ~BackgroundProgram() {
    if (pid_ <= 0 || hasEnded()) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool hasEnded() {
    if (!ended_) ended_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
    return ended_;
  }

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
};

inline bool isOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// What a program printed on its standard output (no shell involved), without the last newline.
inline std::string outputOf(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += "'" + argument + "' ";
  // The arguments are the test's own constants and window ids, never outside input.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + "2>/dev/null").c_str(), "r"),
                                             pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) output += buffer.data();
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// A private X server (Xvfb) on a display number it picks itself, stopped when this goes.
// Xvfb announces the number once it accepts connections, so tests running side by side
// never race for the same display.
class XvfbServer {
 public:
  // Nothing when Xvfb cannot be started.
  static std::unique_ptr<XvfbServer> start(const std::vector<std::string>& extraArguments = {}) {
    auto server = std::unique_ptr<XvfbServer>(new XvfbServer);
    if (!server->launch(extraArguments)) return nullptr;
    return server;
  }
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  std::string display() const { return ":" + number_; }

 private:
  XvfbServer() = default;

  // Starts the server and reads the display number it writes to the pipe; false when it
  // exits or says nothing within the timeout.
  bool launch(const std::vector<std::string>& extraArguments) {
    constexpr int kAnnouncementFd = 3;
    constexpr int kStartTimeoutMs = 20000;  // a loaded machine can take seconds to start it
    int announcement[2];
    if (pipe2(announcement, O_CLOEXEC) != 0) return false;
    // Without GLX, which no client of these tests draws with and whose software renderer
    // takes most of the server's start (about a second of processor time each).
    std::vector<std::string> arguments = {"Xvfb",     "-displayfd", std::to_string(kAnnouncementFd),
                                          "-nolisten", "tcp",       "-noreset",
                                          "-extension", "GLX"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, announcement[1], kAnnouncementFd);
    const int spawned = posix_spawnp(&pid_, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(announcement[1]);
    if (spawned != 0) pid_ = 0;
    if (pid_ > 0) number_ = readAnnouncement(announcement[0], kStartTimeoutMs);
    close(announcement[0]);
    return pid_ > 0 && !number_.empty();
  }

  // The display number, up to the newline; empty when the writer closes or times out first.
  static std::string readAnnouncement(int fd, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[16];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return {};
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
  }

  std::string number_;
  pid_t pid_ = 0;
};

}  // namespace mivora::platformtest
