#include "core/browser/HistorySchema.h"

#include <chrono>

namespace mivora::BrowserHistory {
namespace {

using std::chrono::microseconds;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kChromiumEpochOffsetSeconds = 11644473600;

const HistorySchema kChromium = {
    .joinedTables = "visits v JOIN urls u ON u.id=v.url",
    .timeColumn = "v.visit_time",
    .titleColumn = "u.title",
    .pagesTable = "urls",
    .epochOffsetMicroseconds = kChromiumEpochOffsetSeconds * 1'000'000,
};

const HistorySchema kFirefox = {
    .joinedTables = "moz_historyvisits v JOIN moz_places u ON u.id=v.place_id",
    .timeColumn = "v.visit_date",
    .titleColumn = "u.title",
    .pagesTable = "moz_places",
    .epochOffsetMicroseconds = 0,
};

}  // namespace

const HistorySchema& HistorySchema::of(BrowserProfile::Format format) {
  return format == BrowserProfile::Format::firefox ? kFirefox : kChromium;
}

std::int64_t HistorySchema::storedTime(Date date) const {
  return std::chrono::ceil<microseconds>(date.time_since_epoch()).count() +
         epochOffsetMicroseconds;
}

// Dates hold nanoseconds, about 292 years either side of 1970; a stored time beyond them (a
// Chromium time of 0 is in 1601) becomes the nearest date that can be held.
Date HistorySchema::date(std::int64_t storedTime) const {
  constexpr auto kEarliest =
      std::chrono::duration_cast<microseconds>(Date::min().time_since_epoch()).count() + 1;
  constexpr auto kLatest =
      std::chrono::duration_cast<microseconds>(Date::max().time_since_epoch()).count() - 1;
  const std::int64_t sinceEpoch = storedTime - epochOffsetMicroseconds;
  if (sinceEpoch <= kEarliest) return Date::min();
  if (sinceEpoch >= kLatest) return Date::max();
  return Date(std::chrono::duration_cast<Date::duration>(microseconds(sinceEpoch)));
}

}  // namespace mivora::BrowserHistory
