#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MemoryPressureSource.h"

namespace mivora {

// Delivers the levels the test sends, on the test's thread, to every observer.
class FakeMemoryPressureSource final : public MemoryPressureSource {
 public:
  ObserverId addObserver(Observer observer) override {
    std::lock_guard lock(mutex_);
    observers_.emplace(nextId_, std::move(observer));
    return nextId_++;
  }

  void removeObserver(ObserverId id) override {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
  }

  // Calls every observer with `level`, as a change of level would.
  void send(MemoryPressureLevel level) {
    std::vector<Observer> observers;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer(level);
  }

  std::size_t observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<ObserverId, Observer> observers_;  // guarded by mutex_
  ObserverId nextId_ = 1;                     // guarded by mutex_
};

}  // namespace mivora
