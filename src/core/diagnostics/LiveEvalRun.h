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
// launcher and waits for its search to settle (to end with every late step of it), then
// writes the report.
namespace mivora::LiveEval {

inline constexpr int kExitSuccess = 0;
// The input cannot be read, or the report cannot be written.
inline constexpr int kExitFailure = 2;

// A query that has not settled this long after it was typed is recorded as it stands; so is
// the empty query typed before each query.
inline constexpr std::chrono::milliseconds kQueryTimeLimit{12000};
// The launcher's own start-up work (its index, the mail index, the first suggestions) that has
// not ended this long after the warm-ups leaves the first query to meet what is there.
inline constexpr std::chrono::milliseconds kStartUpTimeLimit{60000};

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
// after "cannot read <input>" (nothing else happens then; when the file is not UTF-8, the line
// goes on with where: ": line 3 is not UTF-8 (at byte 17 of the line)") or "cannot write
// <output>" on `errors`.
void run(const Paths& paths, Environment environment, std::function<void(int status)> finished);

}  // namespace mivora::LiveEval
