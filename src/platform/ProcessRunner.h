#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class ProcessRunner;
template <>
std::shared_ptr<ProcessRunner> platformDefault<ProcessRunner>();

// Runs a system tool to its end and hands back what it printed. The tool gets its arguments as
// a vector, never through a shell, so no argument can change what runs; it reads nothing (its
// input is the null device) and, unless asked for instead of its output, its error output is
// discarded.
class ProcessRunner {
 public:
  static constexpr std::size_t kDefaultMaxOutputBytes = 1 << 20;

  struct Options {
    // After this long the tool is asked to end, and killed if it does not end soon after.
    std::chrono::milliseconds timeout{10'000};
    // Output beyond this many bytes is read and dropped, so a chatty tool still runs to its end.
    std::size_t maxOutputBytes = kDefaultMaxOutputBytes;
    // Collects the tool's error output instead; its standard output then goes to the null device.
    bool collectErrorOutput = false;
    // The tool's whole environment, one "NAME=value" each; none passes this program's on.
    std::optional<std::vector<std::string>> environment;
    // A stop request ends the tool as the time-out does, and sets `Result::stopped`.
    std::stop_token stop;
  };

  // For tools that may run as long as they need (installers on a slow network).
  static constexpr std::chrono::milliseconds kNoTimeout = std::chrono::hours(24 * 365);

  struct Result {
    // False when the program was not found or could not be started; nothing else is then set.
    bool launched = false;
    // It was still running when the time-out passed and has been ended.
    bool timedOut = false;
    // It was still running when a stop was requested and has been ended.
    bool stopped = false;
    // The code it exited with; none when a signal ended it.
    std::optional<int> exitStatus;
    // The signal that ended it.
    std::optional<int> signal;
    // Its standard output, byte for byte (not necessarily UTF-8); the caller decides.
    std::string output;
    // More than `maxOutputBytes` was printed; `output` holds the first part.
    bool outputTruncated = false;

    // Started, ended by itself within the time-out, with exit status 0.
    bool succeeded() const { return launched && !timedOut && !stopped && exitStatus == 0; }
  };

  virtual ~ProcessRunner() = default;

  // Any thread; blocks until the tool has ended and been reaped. `arguments[0]` is the program:
  // a path when it holds a slash, else a name looked up on PATH. An empty vector launches
  // nothing.
  virtual Result run(const std::vector<std::string>& arguments, const Options& options) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<ProcessRunner> shared() { return ProcessWide<ProcessRunner>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<ProcessRunner> service) {
    ProcessWide<ProcessRunner>::setShared(std::move(service));
  }
};

}  // namespace mivora
