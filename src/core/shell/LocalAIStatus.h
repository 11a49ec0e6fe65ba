#pragma once

#include <string>

namespace mivora {

// The health of the local model as the launcher sees it.
struct LocalAIStatus {
  enum class State { notWorking, off, unsupported, notInstalled, checking, working };

  State state = State::off;
  std::string reason;  // the user-facing reason, for `notWorking` only

  static LocalAIStatus notWorking(std::string reason) {
    return {State::notWorking, std::move(reason)};
  }

  friend bool operator==(const LocalAIStatus&, const LocalAIStatus&) = default;
};

}  // namespace mivora
