#pragma once

#include <stdexcept>
#include <string>

namespace mivora {

// A failure of the evidence store: SQLite's message, "Unknown SQLite error" when SQLite had
// none, or "Unable to open evidence index". Two errors are equal when their messages are.
class EvidenceIndexError : public std::runtime_error {
 public:
  static constexpr const char* kUnableToOpen = "Unable to open evidence index";
  static constexpr const char* kUnknown = "Unknown SQLite error";

  explicit EvidenceIndexError(const std::string& message)
      : std::runtime_error(message.empty() ? kUnknown : message) {}

  std::string message() const { return what(); }
  friend bool operator==(const EvidenceIndexError& a, const EvidenceIndexError& b) {
    return a.message() == b.message();
  }
};

}  // namespace mivora
