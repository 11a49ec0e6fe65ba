#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mivora {

// The failures of the worker client itself, by their codes in the domain "VizaWorker".
enum class VizaWorkerErrorCode {
  // The worker runs but its input or output is not connected.
  pipesUnavailable = 1,
  // Its output ended before a reply line, the line was empty, it gave no reply within the
  // deadline, or the reply line was too long.
  emptyResponse = 2,
  // The reply line is JSON but an array, not an object.
  malformedJson = 3,
  // The local-AI Python environment has no executable interpreter.
  runtimeNotInstalled = 4,
};

// A failed worker request. Its own failures have the domain "VizaWorker" with the codes above
// and their fixed texts; the others pass through in a domain of their own: "POSIX" for a worker
// that could not be started (code = errno), "JSON" for a request that could not be encoded or a
// reply line that is not JSON (code = the JSON library's error id, text = its message); and
// "VizaRuntime" when the runtime manager does not load again a model whose worker ended.
struct VizaWorkerError {
  static constexpr std::string_view kDomain = "VizaWorker";
  static constexpr std::string_view kRuntimeDomain = "VizaRuntime";
  static constexpr std::string_view kPosixDomain = "POSIX";
  static constexpr std::string_view kJsonDomain = "JSON";

  std::string domain;
  int code = 0;
  std::string description;

  static VizaWorkerError worker(VizaWorkerErrorCode code);
  static VizaWorkerError launchFailed(int errorNumber);
  static VizaWorkerError json(int id, std::string message);
  // The worker ended with the model loaded and it is not loaded again: not yet (code 1, a
  // minute has not passed since the last time), or no more (code 2, it ended three times in a
  // row).
  static VizaWorkerError modelNotReloaded(bool gaveUp);

  // In the domain "VizaWorker" with this code.
  bool is(VizaWorkerErrorCode code) const;
  // `modelNotReloaded(false)`: the model is loaded again at the first request once its minute
  // is over, so Local AI waits rather than fails.
  bool isReloadNotYetDue() const;

  friend bool operator==(const VizaWorkerError&, const VizaWorkerError&) = default;
};

// The fixed text of each code: "Worker pipes unavailable", "Empty response from worker",
// "Malformed JSON from worker", "Local AI runtime is not installed".
std::string_view describe(VizaWorkerErrorCode code);

// A worker request's value, or why it failed.
template <typename T>
class VizaWorkerResult {
 public:
  VizaWorkerResult(T value) : outcome_(std::move(value)) {}  // NOLINT: implicit by design
  VizaWorkerResult(VizaWorkerError error) : outcome_(std::move(error)) {}  // NOLINT

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  const T& value() const& { return std::get<0>(outcome_); }
  T& value() & { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }
  // Only when not ok().
  const VizaWorkerError& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, VizaWorkerError> outcome_;
};

// A request that hands nothing back: success, or why it failed.
template <>
class VizaWorkerResult<void> {
 public:
  VizaWorkerResult() = default;
  VizaWorkerResult(VizaWorkerError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Only when not ok().
  const VizaWorkerError& error() const { return error_; }

 private:
  VizaWorkerError error_;
  bool failed_ = false;
};

}  // namespace mivora
