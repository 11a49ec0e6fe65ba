#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "core/runtime/DebugAreas.h"

namespace mivora {

// The one path of the failures the system gets past without its caller seeing them: a
// background task that threw, a store statement that failed and was answered with nothing, a
// damaged file set aside. Each is counted under its component, handed as one line to the log
// output when one is set (the program's failure log, which a bug report can include) and,
// while a debug output is set and its areas cover the component, written there too, so that
// such failures stay visible without changing what the caller gets. Any thread.
class FailureReport {
 public:
  using Counts = std::map<std::string, std::uint64_t, std::less<>>;

  // The process-wide report, which every component notes its failures in.
  static FailureReport& shared();

  // Counts one failure of `component` ("thread pool", "file index"). `what` names the
  // operation and its cause in the program's own words; never outside text, which may hold
  // what the user typed or stored.
  void note(std::string_view component, std::string_view what);
  // Where each noted failure of a component `areas` covers is written as "<component>: <what>";
  // null (the default) writes nothing. The stream must outlive its use here.
  void setDebugOutput(std::ostream* output, DebugAreas areas = DebugAreas::everything());
  // Receives each noted failure as the line "<component>: <what>", under the report's lock;
  // none (the default) keeps nothing.
  void setLogOutput(std::function<void(std::string_view line)> output);

  Counts counts() const;
  // One line: "failures got past: none", or each component with its count, by name.
  void writeCounts(std::ostream& output) const;

 private:
  mutable std::mutex mutex_;
  Counts counts_;                        // guarded by mutex_
  std::ostream* debugOutput_ = nullptr;  // guarded by mutex_
  DebugAreas debugAreas_;                // guarded by mutex_
  std::function<void(std::string_view)> logOutput_;  // guarded by mutex_
};

// What made an operation fail, for a noted failure: the exception's type and, for a system
// error, its error code (category, number and the system's text for it). Never the exception's
// own message, which may carry a path, a query or a file's contents.
std::string failureCause(const std::exception& error);
// Inside a catch block: the cause of the exception being handled; "an exception that is no
// std::exception" for any other.
std::string currentFailureCause();

}  // namespace mivora
