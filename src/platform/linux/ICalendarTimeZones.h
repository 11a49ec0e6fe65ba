#pragma once

#include <cstddef>

struct icalcomponent_impl;

namespace mivora {

// The time zones a calendar file defines (VTIMEZONE), judged before libical works out their
// changes. libical lists every change of a zone's rules from the rule's start to the year asked
// (at least five years past the present) and keeps the list with the zone, so a rule repeating
// every minute costs half a million changes a year, the first time any time in that zone is
// read. The zone data of every real place changes its offset by rules that repeat yearly (twice
// a year where clocks move for summer), listed from 1601 at the earliest: a few thousand
// changes. A zone whose rules repeat more often than yearly, or that would hold more changes
// than that, is not one any place has. Any thread; nothing is shared.
class ICalendarTimeZones {
 public:
  // The most changes a zone may list up to kLastListedYear: a zone with two yearly rules from
  // 1601 lists about 2,000.
  static constexpr std::size_t kMaxChanges = 10'000;
  // The last year libical lists a zone's changes to, however late the time asked.
  static constexpr int kLastListedYear = 2582;

  // Whether the VTIMEZONE changes its offset only as the zone of a real place does: every rule
  // of its STANDARD and DAYLIGHT parts repeats yearly, and all of them list at most
  // kMaxChanges changes up to kLastListedYear. At most kMaxChanges steps of its rules are
  // taken to tell.
  static bool likeARealPlace(icalcomponent_impl* zone);
};

}  // namespace mivora
