#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/diagnostics/EvaluatedLauncher.h"
#include "core/diagnostics/LiveEvalArguments.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainLoop.h"

// The evaluation run: reads the queries, warms the program up, types each query into the
// launcher and waits for its result list to settle, then writes the report.
namespace mivora::LiveEval {

inline constexpr int kExitSuccess = 0;
// The input cannot be read, or the report cannot be written.
inline constexpr int kExitFailure = 2;

inline constexpr std::chrono::milliseconds kWarmUpPause{2000};
inline constexpr std::chrono::milliseconds kEmptyQueryPause{300};
inline constexpr std::chrono::milliseconds kPollInterval{100};
inline constexpr std::chrono::milliseconds kQueryTimeLimit{12000};
// How long the shown results and status must stay unchanged, with no search running. Over the
// everyday table and the live-evaluation homes the last change of a list came at most 0.2 s
// after typing, and no list changed again once it had rested with no search running.
inline constexpr std::chrono::milliseconds kSettleTime{700};

struct Environment {
  MainLoop* mainLoop = nullptr;
  std::shared_ptr<const Clock> clock;
  // Runs a blocking job off the main thread.
  std::function<void(std::function<void()>)> runInBackground;
  // Blocking jobs run off the main thread one after another, before the launcher is made:
  // what must be ready before any search (the file index).
  std::vector<std::function<void()>> preparations;
  // Main thread: the launcher to drive, with its own start-up work under way.
  std::function<std::unique_ptr<EvaluatedLauncher>()> makeLauncher;
  // Blocking jobs run off the main thread one after another, once the launcher exists.
  std::vector<std::function<void()>> warmUps;
  // Progress lines and failures.
  std::ostream* errors = &std::cerr;
};

// Main thread; returns at once and does its work on the main loop. When it is done it calls
// `finished` with the exit status: `kExitSuccess` once the report is written; `kExitFailure`
// after "cannot read <input>" (nothing else happens then) or "cannot write <output>" on
// `errors`.
void run(const Paths& paths, Environment environment, std::function<void(int status)> finished);

}  // namespace mivora::LiveEval
