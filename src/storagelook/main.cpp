// orvanta-storage-look: the helper program that looks at storage which did not answer, for
// Orvanta, in a process of its own: a call on storage gone away (a network share whose server
// went away) may wait in the kernel where no signal reaches it, and a process with such a
// thread cannot end. Here it holds this helper alone.
//
//   orvanta-storage-look <path>
//
// Reads a folder's first entries, or a file's first byte. Ends with 0 once the storage
// answered (an answer that the path is gone is an answer too), else with the number of the
// error it answered with (EIO, ENOTCONN, …). It ends with the program that started it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kUsageStatus = 255;

int failed() { return errno > 0 && errno < kUsageStatus ? errno : EIO; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: orvanta-storage-look <path>\n"
               "Looks at storage for Orvanta, which starts it; it is not meant to be run by "
               "hand.\n",
               stderr);
    return kUsageStatus;
  }
  const pid_t starter = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != starter) return 0;  // the starter ended before the death signal was set

  const int descriptor = ::open(argv[1], O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) return failed();
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return failed();
  if (S_ISDIR(status.st_mode)) {
    char entries[4096];
    if (::getdents64(descriptor, entries, sizeof entries) < 0) return failed();
  } else if (S_ISREG(status.st_mode)) {
    char byte = 0;
    if (::pread(descriptor, &byte, 1, 0) < 0) return failed();
  }
  return 0;
}
