#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace mivora::storetest {

// Another process that holds an SQLite database in an exclusive transaction (as a database
// tool or a backup does), from its construction until `release`, or for a given time.
class HeldDatabase {
 public:
  explicit HeldDatabase(const std::filesystem::path& file,
                        std::optional<std::chrono::seconds> duration = std::nullopt) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = MIVORA_DATABASE_HOLDER_PATH;
    std::string path = file.string();
    std::string seconds = duration ? std::to_string(duration->count()) : std::string();
    char* argv[] = {program.data(), path.data(), duration ? seconds.data() : nullptr, nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    release_ = input[1];
    pollfd ready{.fd = output[0], .events = POLLIN};
    char said[4] = {};
    held_ = pid_ != 0 && ::poll(&ready, 1, 60'000) == 1 && ::read(output[0], said, 4) == 4 &&
            std::string(said, 4) == "held";
    ::close(output[0]);
  }
  ~HeldDatabase() {
    release();
    if (pid_ != 0) ::kill(pid_, SIGKILL);
    waitForEnd();
  }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;

  bool held() const { return held_; }
  // Lets go of the database and waits until the holder has ended.
  void release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    waitForEnd();
  }
  // Whether the holder has let go and ended (after its given time, say); any later call too.
  bool ended() {
    if (pid_ == 0) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }

 private:
  void waitForEnd() {
    if (pid_ != 0) ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace mivora::storetest
