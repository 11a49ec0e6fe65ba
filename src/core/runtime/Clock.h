#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "core/runtime/Date.h"

namespace mivora {

// Wall time, injectable so every time rule can be tested.
class Clock {
 public:
  virtual ~Clock() = default;
  // Any thread.
  virtual Date now() const = 0;

  // The process-wide clock: the system clock unless a test replaced it.
  static std::shared_ptr<const Clock> shared();
  // Tests only: replaces the shared clock (nullptr restores the system clock).
  static void setShared(std::shared_ptr<const Clock> clock);
};

class SystemClock final : public Clock {
 public:
  Date now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{}) : now_(start.time_since_epoch().count()) {}
  Date now() const override { return Date(Date::duration(now_.load())); }
  void set(Date date) { now_ = date.time_since_epoch().count(); }
  void advance(Date::duration by) { now_ += by.count(); }

 private:
  std::atomic<Date::rep> now_;
};

}  // namespace mivora
