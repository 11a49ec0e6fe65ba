// ended-lock-holder <file>
//   Takes the advisory lock (flock) of the file, prints "held", and then ends as a launcher
//   whose thread is stuck in the kernel ends: its main thread exits, so the process shows as a
//   zombie, while another thread of it lives on and keeps its files, and so the lock. It ends
//   for good on SIGKILL, and when the program that started it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ended-lock-holder <file>\n");
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int descriptor = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) return 1;
  std::puts("held");
  std::fflush(stdout);
  std::thread([] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) ::pause();
  }).detach();
  // Only this thread ends: the process lives on in the other one, its leader a zombie.
  ::syscall(SYS_exit, 0);
}
