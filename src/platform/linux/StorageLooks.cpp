#include "platform/linux/StorageLooks.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/runtime/FailureReport.h"
#include "platform/StorageJudge.h"

extern char** environ;

namespace mivora {

StorageLooks::Seen StorageLooks::look(const std::string& path) {
  const std::optional<std::string> program = StorageJudge::lookProgram();
  if (!program) {
    static std::once_flag told;
    std::call_once(told, [] {
      FailureReport::shared().note(
          StorageJudge::kReportName,
          std::string("the helper ") + StorageJudge::kLookProgramName +
              " is missing beside the program and in its install folder: storage that "
              "stopped answering is passed over until Orvanta starts again");
    });
    return Seen::noHelper;
  }
  const std::optional<pid_t> helper = start(*program, path);
  if (!helper) return Seen::noHelper;
  // Waited for without reaping it, so the judge's end never signals another process.
  siginfo_t ended {};
  while (::waitid(P_PID, static_cast<id_t>(*helper), &ended, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex_);
    running_.erase(*helper);
  }
  int status = 0;
  while (::waitpid(*helper, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return Seen::failed;  // ended from outside: looked at again later
  const int error = WEXITSTATUS(status);
  return error == 0 || !StorageJudge::isStorageFailure(error) ? Seen::answered : Seen::failed;
}

void StorageLooks::endAll() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const pid_t helper : running_) ::kill(helper, SIGKILL);
}

// The helper's standard streams are on /dev/null and it holds no other descriptor of the
// program's: a helper stuck on the storage holds nothing a reader of the program's output
// waits on.
std::optional<pid_t> StorageLooks::start(const std::string& program, const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string programWord = program;
  std::string pathWord = path;
  char* arguments[] = {programWord.data(), pathWord.data(), nullptr};
  pid_t helper = -1;
  std::lock_guard lock(mutex_);
  const int failed = closed_ ? ECANCELED
                             : ::posix_spawn(&helper, program.c_str(), &actions, &attributes,
                                             arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::nullopt;
  running_.insert(helper);
  return helper;
}

}  // namespace mivora
