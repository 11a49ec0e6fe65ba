#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace mivora::platformtest {

// A folder on storage that stopped answering, as a network mount gone away after a suspend:
// the test program `hung-storage` (FUSE) lists the named files and tells their size and dates,
// but never answers a read of their contents. When the test ends, however it ends, the program
// is ended, which fails every read still waiting on the mount (no process stays stuck on it),
// and the mount is taken away. Needs a usable /dev/fuse (and root, or fusermount3); elsewhere
// `mount` answers nothing and says why, and the test skips.
class HungStorage {
 public:
  // With `cached`, reads go through the kernel's page cache, as on sshfs: the first reader of
  // a file waits where a kill ends it, a later opening of it where no signal reaches it.
  static std::unique_ptr<HungStorage> mount(const std::filesystem::path& folder,
                                            const std::vector<std::string>& names,
                                            std::string& whyNot, bool cached = false) {
    std::vector<std::string> arguments;
    if (cached) arguments.push_back("--cached");
    arguments.insert(arguments.end(), names.begin(), names.end());
    return start(MIVORA_HUNG_STORAGE_PATH, folder, arguments, whyNot);
  }

  // Another FUSE test program of the same kind ("<program> <folder> <arguments>...", printing
  // "mounted", status 77 without FUSE), ended and unmounted the same way: slow-storage.
  static std::unique_ptr<HungStorage> mountProgram(const std::string& program,
                                                   const std::filesystem::path& folder,
                                                   const std::vector<std::string>& arguments,
                                                   std::string& whyNot) {
    return start(program, folder, arguments, whyNot);
  }

  // A folder that shows `shown` as it is, and stops answering while the file `flag` exists:
  // then listing the folders named in `waiting` (paths below the mount) and reading the files
  // named there (or below a folder named there) waits, until `flag` is removed; "." names the
  // whole mount, its root too. With `attributesWait`, so do asking for the attributes of what
  // is named there and opening it (a server gone away as a whole). With `stallAt` (a folder
  // below the mount), `flag` is made when that folder is first listed.
  static std::unique_ptr<HungStorage> mirror(const std::filesystem::path& folder,
                                             const std::filesystem::path& shown,
                                             const std::filesystem::path& flag,
                                             const std::vector<std::string>& waiting,
                                             std::string& whyNot, bool attributesWait = false,
                                             const std::string& stallAt = {}) {
    std::vector<std::string> arguments = {"--mirror", shown.string(), "--while", flag.string()};
    if (attributesWait) arguments.push_back("--attributes");
    if (!stallAt.empty()) arguments.insert(arguments.end(), {"--stall-at", stallAt});
    arguments.insert(arguments.end(), waiting.begin(), waiting.end());
    return start(MIVORA_HUNG_STORAGE_PATH, folder, arguments, whyNot);
  }

  // The same, for storage that fails rather than waits: while `flag` exists, every call on
  // what `failing` names ("." for the whole mount) fails at once with `error` ("EIO",
  // "ENOTCONN").
  static std::unique_ptr<HungStorage> failingMirror(const std::filesystem::path& folder,
                                                    const std::filesystem::path& shown,
                                                    const std::filesystem::path& flag,
                                                    const std::string& error,
                                                    const std::vector<std::string>& failing,
                                                    std::string& whyNot) {
    std::vector<std::string> arguments = {"--mirror", shown.string(), "--while", flag.string(),
                                          "--errs", error};
    arguments.insert(arguments.end(), failing.begin(), failing.end());
    return start(MIVORA_HUNG_STORAGE_PATH, folder, arguments, whyNot);
  }

  // A folder that shows `shown` as it is, every call on it answered after `callMilliseconds`,
  // as a share over a slow link.
  static std::unique_ptr<HungStorage> slowMirror(const std::filesystem::path& folder,
                                                 const std::filesystem::path& shown,
                                                 int callMilliseconds, std::string& whyNot) {
    return start(MIVORA_HUNG_STORAGE_PATH, folder,
                 {"--mirror", shown.string(), "--while", (folder.string() + ".never"), "--slow",
                  std::to_string(callMilliseconds)},
                 whyNot);
  }

  ~HungStorage() {
    // Its end closes the device: every read waiting on the mount fails at once.
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
  HungStorage(const HungStorage&) = delete;
  HungStorage& operator=(const HungStorage&) = delete;

 private:
  HungStorage(std::filesystem::path folder, pid_t pid) : folder_(std::move(folder)), pid_(pid) {}

  static std::unique_ptr<HungStorage> start(const std::string& program,
                                            const std::filesystem::path& folder,
                                            const std::vector<std::string>& names,
                                            std::string& whyNot) {
    std::filesystem::create_directories(folder);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
      whyNot = "no pipe";
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<std::string> words{program, folder.string()};
    words.insert(words.end(), names.begin(), names.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (failed != 0) {
      ::close(output[0]);
      whyNot = program + " cannot be started";
      return nullptr;
    }
    std::unique_ptr<HungStorage> storage(new HungStorage(folder, pid));
    // "mounted", or the program's end (no usable /dev/fuse).
    pollfd ready{.fd = output[0], .events = POLLIN};
    char said[16] = {};
    const bool mounted = ::poll(&ready, 1, 10'000) == 1 && ::read(output[0], said, 7) == 7 &&
                         std::string(said, 7) == "mounted";
    ::close(output[0]);
    if (!mounted) {
      whyNot = "a FUSE folder cannot be mounted here (no usable /dev/fuse)";
      return nullptr;
    }
    return storage;
  }

  std::filesystem::path folder_;
  pid_t pid_;
};

}  // namespace mivora::platformtest
