#include "core/shell/WorkHolds.h"

#include <utility>

namespace mivora {

// Touched on the main thread only, except `mainLoop`, which is read-only.
struct WorkHolds::State {
  MainLoop* mainLoop = nullptr;
  std::function<void(std::uint64_t)> released;  // cleared when the owner goes
  std::uint64_t generation = 0;
  int count = 0;  // the holds of `generation` not let go of yet

  void release(std::uint64_t of) {
    if (of != generation || count == 0) return;
    if (--count == 0 && released) released(of);
  }
};

struct WorkHolds::Token {
  std::shared_ptr<State> state;
  std::uint64_t generation = 0;

  ~Token() {
    if (!state) return;
    state->mainLoop->post(
        [state = std::move(state), generation = generation] { state->release(generation); });
  }
};

WorkHolds::WorkHolds(MainLoop* mainLoop, std::function<void(std::uint64_t)> released)
    : state_(std::make_shared<State>()) {
  state_->mainLoop = mainLoop;
  state_->released = std::move(released);
}

WorkHolds::~WorkHolds() { state_->released = nullptr; }

WorkHolds::Hold WorkHolds::hold(std::uint64_t generation) {
  if (generation != state_->generation) {
    state_->generation = generation;
    state_->count = 0;
  }
  ++state_->count;
  auto token = std::make_shared<Token>();
  token->state = state_;
  token->generation = generation;
  return token;
}

bool WorkHolds::isHeld(std::uint64_t generation) const {
  return generation == state_->generation && state_->count > 0;
}

}  // namespace mivora
