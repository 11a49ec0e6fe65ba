#pragma once

#include <string>

namespace mivora {

// Whether Local AI can be used right now and, when it cannot, why, in one sentence. Read by
// the launcher, the status menu, the Search page and the install flow.
struct LocalAIStatus {
  enum class State { notWorking, off, unsupported, notInstalled, checking, working };

  State state = State::off;
  std::string reason;  // the user-facing reason, for `notWorking` only

  static LocalAIStatus notWorking(std::string reason) {
    return {State::notWorking, std::move(reason)};
  }
  static LocalAIStatus of(State state) { return {state, {}}; }

  // Only a status that is not working asks the user to do something.
  bool needsAttention() const { return state == State::notWorking; }

  friend bool operator==(const LocalAIStatus&, const LocalAIStatus&) = default;
};

}  // namespace mivora
