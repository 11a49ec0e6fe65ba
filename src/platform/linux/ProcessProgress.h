#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mivora {

// What a process is doing and the processor time it has had, from its stat record
// (/proc/<pid>/stat: the state, field 3; user and system time, fields 14 and 15, in clock
// ticks). A child that has ended but is not yet reaped still has its record. Any thread.
struct ProcessProgress {
  enum class State {
    running,   // running or ready to run (R)
    waiting,   // asleep, or waiting for a disk or a network mount (S, D, I)
    stopped,   // stopped by a signal or a tracer (T, t)
    ended,     // ended, not yet reaped (Z, X)
  };
  State state = State::running;
  std::chrono::nanoseconds processorTime{0};

  // Nothing when the process is gone or its record cannot be read. `procRoot` is "/proc"
  // except in tests.
  static std::optional<ProcessProgress> of(pid_t pid,
                                           const std::filesystem::path& procRoot = "/proc");
  // The progress a stat record tells; nothing when it is not one.
  static std::optional<ProcessProgress> parse(std::string_view stat, long ticksPerSecond);
};

}  // namespace mivora
