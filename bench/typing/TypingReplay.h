#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/runtime/MainLoop.h"
#include "core/shell/LauncherViewModel.h"
#include "typing/TypingRequests.h"

namespace mivora::bench {

// Types each request into the launcher view model as the panel does, one character at a time,
// and waits after every keystroke until the search of that text has ended (its rows painted
// and its follow-up passes done) before the next one. Writes one JSON line per keystroke:
// the round, request id, the text typed so far, milliseconds from the keystroke to the first
// paint of its rows and to the end of its search, and the ids of the rows shown then.
//
// Main thread; keeps itself alive through the tasks it posts and calls `finished` when every
// round is written.
class TypingReplay : public std::enable_shared_from_this<TypingReplay> {
 public:
  struct Options {
    int rounds = 3;
    // The field is emptied between requests and left empty this long.
    std::chrono::milliseconds emptyPause{300};
    // A search not ended this long after its keystroke is written as timed out.
    std::chrono::milliseconds timeLimit{10000};
  };

  TypingReplay(LauncherViewModel& viewModel, MainLoop& mainLoop,
               std::vector<TypingRequest> requests, Options options, std::ostream& out,
               std::function<void()> finished);

  void start();

 private:
  using Clock = std::chrono::steady_clock;

  void nextRequest();
  void typeNextCharacter();
  void painted(std::uint64_t generation);
  void ended(std::uint64_t generation);
  void timedOut(std::uint64_t generation);
  void writeKeystroke(bool timedOut);
  static double msSince(Clock::time_point start, Clock::time_point end);
  // The CPU time of every thread of this process so far, in milliseconds.
  static double processCpuMs();

  LauncherViewModel& viewModel_;
  MainLoop& mainLoop_;
  std::vector<TypingRequest> requests_;
  Options options_;
  std::ostream& out_;
  std::function<void()> finished_;

  int round_ = 0;
  std::size_t request_ = 0;
  std::size_t typed_ = 0;  // bytes of the request typed so far
  std::uint64_t generation_ = 0;  // the search of the last keystroke
  Clock::time_point keystroke_;
  double keystrokeCpuMs_ = 0;
  std::optional<Clock::time_point> paint_;
};

}  // namespace mivora::bench
