#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/WorkerLauncher.h"
#include "platform/WorkerProcess.h"

namespace mivora {

// One running document reader (the helper program), spoken to over its standard input and
// output with the frames of `DocumentReaderWire.h`. One thread at a time.
class DocumentReaderHelper {
 public:
  using Deadline = WorkerProcess::Deadline;

  // How a helper failed.
  struct Failure {
    enum class Kind {
      exited,      // it ended by itself with the status `number`
      signalled,   // the signal `number` ended it (SIGXCPU: its processor time ran out)
      noAnswer,    // it gave no answer before the deadline (nor a later one), and was killed
      badAnswer,   // it answered something that is no answer, and was killed
    };
    Kind kind = Kind::exited;
    int number = 0;
  };

  // Why a helper could not start, and whether a signal from outside ended it as it started (it
  // may well start when tried again).
  struct StartFailure {
    std::string problem;
    bool endedFromOutside = false;
  };

  // Starts the helper with its address space limited to `addressSpaceBytes` and waits until it
  // says hello in this program's version: for `patience`, and as long again each time it gained
  // processor time or was ready to run meanwhile (a busy machine starts it slowly), at most
  // until `longest`; why it could not start otherwise.
  static std::variant<std::unique_ptr<DocumentReaderHelper>, StartFailure> start(
      WorkerLauncher& launcher, const std::filesystem::path& program,
      std::size_t addressSpaceBytes, std::chrono::milliseconds patience, Deadline longest);

  ~DocumentReaderHelper();
  DocumentReaderHelper(const DocumentReaderHelper&) = delete;
  DocumentReaderHelper& operator=(const DocumentReaderHelper&) = delete;

  // Asked when a deadline passes: a later one to go on waiting until, or nothing to give up.
  using Extension = std::function<std::optional<Deadline>()>;

  // Sends the request and waits for its answer's body until `deadline`, or the later one
  // `extend` gives when it passes. Nothing when the helper ended, answered something that is no
  // answer, or the last deadline passed (it is killed then): `failure` then says how.
  std::optional<std::string> ask(const std::string& request, Deadline deadline,
                                 const Extension& extend = {});
  const Failure& failure() const { return failure_; }

  // Whether the signal is one a helper gets from what it runs (a fault of the code reading a
  // document, or an abort); any other that ends it came from outside (SIGKILL, SIGTERM, …).
  static bool isCrash(int signal);

  // Ends the helper at once and reaps it.
  void end();
  // Ends the helper at once without waiting; any thread, also while another asks it. One
  // already reaped is left alone: its process id may be another program's by then.
  void kill() { process_->kill(); }
  // Whether the helper still runs; one that has ended (killed between documents) is reaped.
  bool isRunning() { return process_->isRunning(); }

  // The helper's process id.
  int processId() const { return process_->processId(); }

 private:
  explicit DocumentReaderHelper(std::unique_ptr<WorkerProcess> process)
      : process_(std::move(process)) {}

  // The next frame's body, waiting until `deadline` (or later, as `extend` says); nothing (with
  // `failure_` set) otherwise.
  std::optional<std::string> nextFrame(Deadline deadline, const Extension& extend = {});
  // Why the helper gave no greeting, after the program's path: " ended as it started (…)".
  std::string howItFailedToStart() const;
  // Whether a write or read was done; otherwise notes how the helper failed (killing it when
  // it took too long).
  bool wentWell(WorkerProcess::Outcome outcome);
  // After a deadline passed: a later one when `extend` gives one, else the helper is killed.
  bool extended(Deadline& deadline, const Extension& extend);
  // Notes how the helper ended, waiting a moment for it to be reaped.
  void ended();
  // Kills the helper and notes why.
  void killed(Failure::Kind kind);

  std::unique_ptr<WorkerProcess> process_;
  std::string pending_;  // bytes read past the last frame
  Failure failure_;
};

}  // namespace mivora
