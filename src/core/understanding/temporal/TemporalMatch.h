#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// A time expression found in a query: the time it denotes and the query tokens that said it.
struct TemporalMatch {
  DateInterval interval;
  // The tokens as the query wrote them (lower-cased), before any typo correction.
  std::set<std::string> consumedTokens;
  std::optional<int> clockHour;  // 0…23, when a clock time was named
  // The two digits as written (0…99, not range-tested), 0 when none were written.
  std::optional<int> clockMinute;
  // When the expression holds a month date without a year ("22 december"), `interval` reads
  // it as the latest such day (last year's while this year's lies ahead); this is the same
  // expression read as the coming such day, when that differs: what a question about the
  // calendar means.
  std::optional<DateInterval> comingInterval;

  friend bool operator==(const TemporalMatch&, const TemporalMatch&) = default;
};

}  // namespace mivora
