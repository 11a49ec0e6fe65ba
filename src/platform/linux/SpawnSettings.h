#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace mivora {

// What a child started with posix_spawn gets: its own process group, so a kill
// reaches whatever it started, and every signal at its default and unblocked (a
// signal this program ignores would stay ignored in the child); then the
// standard streams the caller sets up, in order. `complete` is false once any
// step could not be recorded.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&files_);
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    constexpr auto kFlags =
        static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    complete_ = posix_spawnattr_setflags(&attributes_, kFlags) == 0 &&
                posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
                posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
                posix_spawnattr_setsigmask(&attributes_, &none) == 0;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&files_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The child's `target` is our `source`.
  SpawnSettings& duplicate(int source, int target) {
    complete_ = complete_ && posix_spawn_file_actions_adddup2(&files_, source, target) == 0;
    return *this;
  }
  // The child's `target` is /dev/null, opened with `flags`.
  SpawnSettings& nullDevice(int target, int flags) {
    complete_ =
        complete_ && posix_spawn_file_actions_addopen(&files_, target, "/dev/null", flags, 0) == 0;
    return *this;
  }
  // No descriptor of ours beyond the standard streams reaches the child.
  SpawnSettings& closeTheRest() {
    complete_ =
        complete_ && posix_spawn_file_actions_addclosefrom_np(&files_, STDERR_FILENO + 1) == 0;
    return *this;
  }

  bool complete() const { return complete_; }
  const posix_spawn_file_actions_t* files() const { return &files_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t files_{};
  posix_spawnattr_t attributes_{};
  bool complete_ = false;
};

}  // namespace mivora
