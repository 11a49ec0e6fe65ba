#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "platform/linux/OwnedFd.h"

namespace mivora {

// The two ends of a pipe made for a child's standard stream.
struct OwnedPipe {
  OwnedFd readEnd;
  OwnedFd writeEnd;

  // Both ends close on exec and sit above the standard streams: a child's streams are set up in
  // turn, and an end that sat on one of them (in a program started with a standard stream
  // closed) would be overwritten before its turn. Nothing when the pipe cannot be made.
  static std::optional<OwnedPipe> make() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
    OwnedPipe made{aboveStandardStreams(ends[0]), aboveStandardStreams(ends[1])};
    if (!made.readEnd || !made.writeEnd) return std::nullopt;
    return made;
  }

 private:
  static OwnedFd aboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return OwnedFd(fd);
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return OwnedFd(moved);
  }
};

}  // namespace mivora
