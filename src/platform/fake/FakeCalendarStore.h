#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/CalendarStore.h"

namespace mivora {

// A calendar store holding the events a test gives it. `readable` says whether access is
// granted; `events` answers those that overlap the range and that the reading keeps, in the
// given order, up to the limit, and counts the reads and the events it asked the reading about.
class FakeCalendarStore final : public CalendarStore {
 public:
  using CalendarStore::events;

  void setEvents(std::vector<CalendarEvent> events) {
    std::lock_guard lock(mutex_);
    events_ = std::move(events);
  }
  // Whether the store says a calendar has not been read yet.
  void setStillReading(bool reading) {
    std::lock_guard lock(mutex_);
    stillReading_ = reading;
  }
  // Whether a read takes all the time it is given (and then answers nothing).
  void setTakesAllItsTime(bool takes) {
    std::lock_guard lock(mutex_);
    takesAllItsTime_ = takes;
  }
  void setReadable(bool readable) {
    std::lock_guard lock(mutex_);
    readable_ = readable;
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  DateInterval lastRange() const {
    std::lock_guard lock(mutex_);
    return lastRange_;
  }
  int eventsAsked() const {
    std::lock_guard lock(mutex_);
    return eventsAsked_;
  }

  bool hasReadableCalendar(const std::vector<std::filesystem::path>&) const override {
    std::lock_guard lock(mutex_);
    return readable_;
  }

  bool stillReading(const std::vector<std::filesystem::path>&) const override {
    std::lock_guard lock(mutex_);
    return stillReading_;
  }

  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>&,
                                    const Reading& reading) const override {
    std::unique_lock lock(mutex_);
    ++reads_;
    lastRange_ = range;
    if (takesAllItsTime_) {
      std::condition_variable_any never;
      never.wait_until(lock, reading.stop, reading.deadline, [] { return false; });
      return {};
    }
    std::vector<CalendarEvent> found;
    for (const auto& event : events_) {
      if (found.size() == limit || reading.isOver()) break;
      if (event.start > range.end || event.end < range.start) continue;
      if (reading.keeps) {
        ++eventsAsked_;
        if (!reading.keeps(event)) continue;
      }
      found.push_back(event);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CalendarEvent> events_;  // guarded by mutex_
  bool readable_ = true;               // guarded by mutex_
  bool stillReading_ = false;          // guarded by mutex_
  bool takesAllItsTime_ = false;       // guarded by mutex_
  mutable int reads_ = 0;              // guarded by mutex_
  mutable DateInterval lastRange_{};   // guarded by mutex_
  mutable int eventsAsked_ = 0;        // guarded by mutex_
};

}  // namespace mivora
