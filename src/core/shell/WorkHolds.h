#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/runtime/MainLoop.h"

namespace mivora {

// The steps of the launcher's work that run on after the call that started them (a rerank
// still asking the local model, a refinement waiting for its pause, the suggestions of an
// empty query being built): each step takes a hold and lets go of it once it has published
// or dropped what it found. The holds count for one generation of the work at a time; a hold
// taken for a newer generation forgets the older ones, whose steps no longer publish.
//
// Threads: `hold`, `isHeld` and the `released` callback on the main thread. A hold may be let
// go of on any thread: its release is posted to the main loop, which must outlive the holds.
class WorkHolds {
 public:
  using Hold = std::shared_ptr<void>;

  // `released` runs each time the last hold of the current generation goes. `mainLoop` is
  // needed only once a hold is taken.
  WorkHolds(MainLoop* mainLoop, std::function<void(std::uint64_t generation)> released);
  // Holds let go of later release nothing.
  ~WorkHolds();
  WorkHolds(const WorkHolds&) = delete;
  WorkHolds& operator=(const WorkHolds&) = delete;

  Hold hold(std::uint64_t generation);
  // Whether a step of `generation` still holds it.
  bool isHeld(std::uint64_t generation) const;

 private:
  struct State;
  struct Token;

  std::shared_ptr<State> state_;  // shared with the holds, which may outlive the owner
};

}  // namespace mivora
