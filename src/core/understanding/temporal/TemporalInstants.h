#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/runtime/Date.h"

// Checked instant arithmetic for the temporal resolver. Counts and unit lengths come from the
// query and the lexicon, so their products and the instants they reach may overflow: the
// checked forms answer nothing, the saturating forms stop at the ends of `Date`'s range.
namespace mivora::instants {

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

inline std::optional<std::int64_t> product(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

inline std::optional<Date> shiftedNanoseconds(Date instant, std::int64_t nanoseconds) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(instant.time_since_epoch().count(), nanoseconds, &out)) {
    return std::nullopt;
  }
  return Date(Date::duration(out));
}

// `instant` moved by `seconds` (negative: earlier), or nothing beyond `Date`'s range.
inline std::optional<Date> shifted(Date instant, std::int64_t seconds) {
  const auto nanoseconds = product(seconds, kNanosecondsPerSecond);
  if (!nanoseconds) return std::nullopt;
  return shiftedNanoseconds(instant, *nanoseconds);
}

// `instant` moved by `seconds`, stopping at the first or last instant `Date` can hold.
inline Date saturatingShift(Date instant, std::int64_t seconds) {
  if (const auto moved = shifted(instant, seconds)) return *moved;
  return seconds < 0 ? Date::min() : Date::max();
}

}  // namespace mivora::instants
