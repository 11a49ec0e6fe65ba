#pragma once

#include <chrono>
#include <optional>

namespace mivora {

// An instant in wall time.
using Date = std::chrono::system_clock::time_point;

// Earlier than any real date.
inline constexpr Date kDistantPast = Date::min();

// A closed span of time, start to end.
struct DateInterval {
  Date start;
  Date end;

  bool contains(Date date) const { return start <= date && date <= end; }
  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

// Seconds since 1 January 1970, as stored in databases and metadata.
inline double secondsSince1970(Date date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}

inline Date dateFromSecondsSince1970(double seconds) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace mivora
