#pragma once

#include <cstddef>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/CalendarEvent.h"

namespace mivora {

// The occurrences nearest to an instant among all those added, at most `limit` of them, in
// memory of about twice the limit and time linear in what is added: the farthest are dropped
// (a partial selection, no sort) each time the kept ones reach twice the limit.
class NearestOccurrences {
 public:
  NearestOccurrences(Date instant, std::size_t limit) : instant_(instant), limit_(limit) {}

  // How far an occurrence lies from the instant: 0 while under way at it.
  static Date::duration distance(const CalendarEvent& occurrence, Date instant);

  void add(std::vector<CalendarEvent>&& occurrences);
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
};

}  // namespace mivora
