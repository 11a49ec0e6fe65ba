#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace mivora {

// The failures the system gets past without its caller seeing them: a background task that
// threw, a store statement that failed and was answered with nothing. Each is counted under its
// component and, while a debug output is set, written there as one line, so that such failures
// stay visible without changing what the caller gets. Any thread.
class FailureReport {
 public:
  using Counts = std::map<std::string, std::uint64_t, std::less<>>;

  // The process-wide report, which every component notes its failures in.
  static FailureReport& shared();

  // Counts one failure of `component` ("thread pool", "file index"). `what` names the
  // operation and its cause in the program's own words; never outside text, which may hold
  // what the user typed or stored.
  void note(std::string_view component, std::string_view what);
  // Where each noted failure is written as "<component>: <what>"; null (the default) writes
  // nothing. The stream must outlive its use here.
  void setDebugOutput(std::ostream* output);

  Counts counts() const;
  // One line: "failures got past: none", or each component with its count, by name.
  void writeCounts(std::ostream& output) const;

 private:
  mutable std::mutex mutex_;
  Counts counts_;                        // guarded by mutex_
  std::ostream* debugOutput_ = nullptr;  // guarded by mutex_
};

}  // namespace mivora
