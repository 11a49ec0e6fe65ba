#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace mivora {

// Notes a failure of one component in the shared failure report the first time its key (the
// file or message it is about) is met in this run: a file refused at every search would
// otherwise fill the log a keystroke at a time. Any thread.
class FailureOnce {
 public:
  explicit FailureOnce(std::string component) : component_(std::move(component)) {}
  FailureOnce(const FailureOnce&) = delete;
  FailureOnce& operator=(const FailureOnce&) = delete;

  // Notes `what` unless a failure with this key was noted before; true when it was noted now.
  bool note(std::string_view key, std::string_view what);

 private:
  const std::string component_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> told_;  // guarded by mutex_
};

// "3 MB": whole megabytes, rounded up, for a line of the failure log.
std::string megabytesText(std::uintmax_t bytes);

}  // namespace mivora
