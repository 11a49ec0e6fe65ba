#include "platform/linux/ProcMemoryPressureSource.h"

#include <utility>
#include <vector>

#include "core/runtime/PoolTimer.h"

namespace mivora {

ProcMemoryPressureSource::ProcMemoryPressureSource(MemoryPressureGauge gauge,
                                                   std::chrono::milliseconds pollInterval)
    : state_(std::make_shared<State>()) {
  state_->gauge = std::move(gauge);
  state_->interval = pollInterval;
}

// A reading already scheduled finds the state gone and ends.
ProcMemoryPressureSource::~ProcMemoryPressureSource() {
  std::lock_guard delivery(state_->delivery);
  std::lock_guard lock(state_->mutex);
  state_->observers.clear();
}

MemoryPressureSource::ObserverId ProcMemoryPressureSource::addObserver(Observer observer) {
  std::lock_guard lock(state_->mutex);
  const ObserverId id = state_->nextId++;
  state_->observers.emplace(id, std::move(observer));
  if (!state_->polling) {
    state_->polling = true;
    schedule(state_);
  }
  return id;
}

void ProcMemoryPressureSource::removeObserver(ObserverId id) {
  std::lock_guard delivery(state_->delivery);
  std::lock_guard lock(state_->mutex);
  state_->observers.erase(id);
}

void ProcMemoryPressureSource::schedule(const std::shared_ptr<State>& state) {
  PoolTimer::shared().submitAfter(state->interval, [weak = std::weak_ptr<State>(state)] {
    if (const auto alive = weak.lock()) poll(alive);
  });
}

// With nobody listening the polling stops, and the level starts from normal again with the
// next observer, which has heard nothing yet.
void ProcMemoryPressureSource::poll(const std::shared_ptr<State>& state) {
  std::lock_guard delivery(state->delivery);
  std::vector<Observer> observers;
  {
    std::lock_guard lock(state->mutex);
    if (state->observers.empty()) {
      state->polling = false;
      state->gauge.reset();
      return;
    }
    for (const auto& [id, observer] : state->observers) observers.push_back(observer);
  }
  if (const auto changed = state->gauge.poll()) {
    for (const auto& observer : observers) observer(*changed);
  }
  schedule(state);
}

}  // namespace mivora
