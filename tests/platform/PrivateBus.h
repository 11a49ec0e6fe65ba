#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Paths.h"

namespace mivora::platformtest {

// A message bus of the test's own, stopped at the end; no address when dbus-daemon is missing.
class PrivateBus {
 public:
  PrivateBus() {
    int output[2];
    if (pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      _exit(127);
    }
    close(output[1]);
    char buffer[512];
    const ssize_t count = read(output[0], buffer, sizeof buffer - 1);
    close(output[0]);
    if (count > 0) address_.assign(buffer, static_cast<std::size_t>(count));
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// A bus address where no bus listens.
inline std::string nowhere() {
  return "unix:path=" + (paths::home() / "no-bus-here").string();
}

}  // namespace mivora::platformtest
