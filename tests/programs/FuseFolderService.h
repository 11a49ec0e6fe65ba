#pragma once

// What the FUSE test programs share: mounting their folder, telling the starter "mounted", and
// ending (the mount taken away) on SIGTERM, SIGINT or SIGHUP. Include after <fuse.h>.

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace fusefolder {

constexpr int kNoFuseStatus = 77;

// Mounts `operations` at `folder` and serves them until an ending signal; `name` is the
// program's. Returns kNoFuseStatus when the folder cannot be mounted.
inline int serve(const char* name, const char* folder, const fuse_operations& operations) {
  // Every thread leaves the ending signals to the one that waits for them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  char program[64];
  std::snprintf(program, sizeof program, "%s", name);
  char* arguments[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, arguments);
  fuse* storage = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (storage == nullptr || fuse_mount(storage, folder) != 0) {
    std::fprintf(stderr, "%s: cannot mount %s\n", name, folder);
    return kNoFuseStatus;
  }
  std::thread([storage, ending] {
    int signal = 0;
    sigwait(&ending, &signal);
    // The reads waiting on the mount fail once the device closes, as the program ends.
    fuse_unmount(storage);
    _exit(0);
  }).detach();
  if (getppid() == 1) raise(SIGTERM);  // the starter ended before the death signal was set
  std::puts("mounted");
  std::fflush(stdout);
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 64);
  fuse_loop_mt(storage, config);
  return 0;
}

}  // namespace fusefolder
