#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace mivora::platformtest {

// A process that took the lock and then ended as a launcher whose thread is stuck in the kernel
// ends (its main thread gone, the process a zombie, a thread of it keeping its files).
class EndedLockHolder {
 public:
  explicit EndedLockHolder(const std::filesystem::path& file) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = MIVORA_ENDED_LOCK_HOLDER_PATH;
    std::string path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    pollfd ready{.fd = output[0], .events = POLLIN};
    char said[4] = {};
    held_ = pid_ != 0 && ::poll(&ready, 1, 30'000) == 1 && ::read(output[0], said, 4) == 4 &&
            std::string(said, 4) == "held";
    ::close(output[0]);
  }
  ~EndedLockHolder() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  EndedLockHolder(const EndedLockHolder&) = delete;
  EndedLockHolder& operator=(const EndedLockHolder&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return pid_; }
  bool isZombie() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
  }

 private:
  pid_t pid_ = 0;
  bool held_ = false;
};

}  // namespace mivora::platformtest
