#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/CalendarEvent.h"

namespace mivora {

// The occurrences nearest to an instant among all those added, at most `limit` of them, in
// memory of a little more than the limit and time linear in what is added: the farthest are
// dropped (a partial selection, no sort) each time the kept ones pass the limit by a quarter.
class NearestOccurrences {
 public:
  NearestOccurrences(Date instant, std::size_t limit) : instant_(instant), limit_(limit) {}

  // How far an occurrence lies from the instant: 0 while under way at it.
  static Date::duration distance(const CalendarEvent& occurrence, Date instant);

  void add(std::vector<CalendarEvent>&& occurrences);
  // Once the limit is reached: how far the farthest kept lies, past which nothing added is kept.
  std::optional<Date::duration> reach() const { return reach_; }
  // The nearest, nearest first; equally near ones by start, then in the order added.
  std::vector<CalendarEvent> take() &&;

 private:
  struct Kept {
    Date::duration distance;
    std::size_t order;
    CalendarEvent occurrence;
  };
  // Keeps the `limit_` nearest.
  void dropFarthest();

  const Date instant_;
  const std::size_t limit_;
  std::vector<Kept> kept_;
  std::size_t added_ = 0;
  std::optional<Date::duration> reach_;
};

}  // namespace mivora
