#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// A running child program spoken to over its standard input and output. Reads and writes wait
// at most until a deadline; writing to a child that has gone is a failure, never a signal.
// One thread at a time reads and writes (the owner serialises its exchanges); `kill` may come
// from any thread. Destroying it without `terminate` terminates the child.
class WorkerProcess {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // How the child ended: the status it exited with, or the signal that ended it.
  struct Exit {
    bool signalled = false;
    int number = 0;  // the exit status, or the signal's number

    friend bool operator==(const Exit&, const Exit&) = default;
  };

  enum class Outcome {
    done,      // all bytes written; some bytes read
    ended,     // the child closed its side (or has gone)
    timedOut,  // the deadline passed first
  };

  virtual ~WorkerProcess() = default;

  // The child's process id.
  virtual int processId() const = 0;
  // The child has not ended. Reaps it when it has.
  virtual bool isRunning() = 0;
  // Writes all of `bytes` to the child's input.
  virtual Outcome write(std::string_view bytes, Deadline deadline) = 0;
  // Appends to `into` what the child's output holds, waiting for at least one byte.
  virtual Outcome read(std::string& into, std::size_t maxBytes, Deadline deadline) = 0;
  // Waits until the child's standard error has ended and all of it has been handed on, or
  // until `limit` has passed: so its last words are in the log before a failure is reported.
  virtual void awaitErrorOutput(std::chrono::milliseconds limit) = 0;
  // Waits until the child has ended, at most `limit` (none: only looks), and reaps it; how it
  // ended. Nothing while it runs, or once it has been handed to `terminate`'s reaper.
  virtual std::optional<Exit> awaitExit(std::chrono::milliseconds limit) = 0;
  // Ends the child at once (SIGKILL), without waiting. Any thread.
  virtual void kill() = 0;
  // Asks the child to end (SIGTERM) and closes our ends of its pipes without waiting; it is
  // reaped in the background, killed if it has not ended after a grace.
  virtual void terminate() = 0;
};

}  // namespace mivora
