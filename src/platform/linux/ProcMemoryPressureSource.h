#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/MemoryPressureSource.h"
#include "platform/linux/MemoryPressureGauge.h"

namespace mivora {

// Memory pressure read from /proc every two seconds while someone listens (see
// `MemoryPressureGauge` for the levels). The readings run on the shared thread pool through
// the shared timer; observers are called there.
class ProcMemoryPressureSource final : public MemoryPressureSource {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  explicit ProcMemoryPressureSource(MemoryPressureGauge gauge = MemoryPressureGauge(),
                                    std::chrono::milliseconds pollInterval = kPollInterval);
  ~ProcMemoryPressureSource() override;

  ObserverId addObserver(Observer observer) override;
  void removeObserver(ObserverId id) override;

 private:
  struct State {
    std::mutex delivery;  // held while observers are called; never taken under `mutex`
    std::mutex mutex;
    MemoryPressureGauge gauge;                 // guarded by delivery
    std::map<ObserverId, Observer> observers;  // guarded by mutex
    ObserverId nextId = 1;                     // guarded by mutex
    bool polling = false;                      // guarded by mutex
    std::chrono::milliseconds interval;
  };

  static void schedule(const std::shared_ptr<State>& state);
  static void poll(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
