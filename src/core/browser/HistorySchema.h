#pragma once

#include <cstdint>
#include <string_view>

#include "core/browser/BrowserProfile.h"
#include "core/runtime/Date.h"

namespace mivora::BrowserHistory {

// Where one history format keeps its visits and how it counts time: microseconds since
// 1601-01-01 (Chromium) or since 1970-01-01 (Firefox), stored as integers.
struct HistorySchema {
  std::string_view joinedTables;  // visits "v" joined with pages "u"
  std::string_view timeColumn;
  std::string_view titleColumn;
  std::string_view pagesTable;  // one row per address, with url, title and visit_count
  std::int64_t epochOffsetMicroseconds;

  static const HistorySchema& of(BrowserProfile::Format format);

  // The stored number of the first microsecond not before `date`, so comparing stored times
  // with it is exact for both range ends.
  std::int64_t storedTime(Date date) const;
  Date date(std::int64_t storedTime) const;
};

}  // namespace mivora::BrowserHistory
