#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace mivora::platformtest {

// How many open descriptors of the process name `file`, read from /proc/<pid>/fd: a way to see
// that a process has reached a file (a lock it waits for) without asking it.
inline int descriptorsOn(pid_t process, const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, error);
  int count = 0;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
  for (std::filesystem::directory_iterator entry(descriptors, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry->path(), unreadable) == wanted) ++count;
  }
  return count;
}

}  // namespace mivora::platformtest
