#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace mivora::uitest {

// Counts the opening of one file, as the kernel reports them.
class FileOpenings {
 public:
  explicit FileOpenings(const std::filesystem::path& file)
      : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0);
    EXPECT_GE(inotify_add_watch(descriptor_, file.c_str(), IN_OPEN), 0);
  }
  ~FileOpenings() { close(descriptor_); }
  FileOpenings(const FileOpenings&) = delete;
  FileOpenings& operator=(const FileOpenings&) = delete;

  // The openings since the last call: the kernel queued them as they happened.
  int count() {
    int openings = 0;
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    while ((length = read(descriptor_, events, sizeof events)) > 0) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_OPEN) ++openings;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return openings;
  }

 private:
  int descriptor_;
};

}  // namespace mivora::uitest
