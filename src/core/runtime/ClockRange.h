#pragma once

#include <chrono>
#include <cmath>

#include "core/runtime/Date.h"

namespace mivora {

// Whether a Date holds the instant this many seconds from 1970: the clock counts nanoseconds in
// 64 bits, from about September 1677 to April 2262. Not a number is no instant.
inline bool clockHolds(double seconds) {
  constexpr double kLimit = static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(Date::duration::max()).count());
  return std::abs(seconds) < kLimit;
}

}  // namespace mivora
