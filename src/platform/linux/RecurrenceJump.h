#pragma once

#include <libical/ical.h>

#include <ctime>
#include <optional>
#include <vector>

namespace mivora {

// Where the walk through a repeating rule may begin for a range that starts long after the
// event's first occurrence, so the occurrences before the range are counted, not stepped
// through. Only rules whose occurrences come at a fixed pace qualify: a frequency of its own
// with INTERVAL, COUNT and UNTIL (an hourly or faster one only in UTC), and DAILY or WEEKLY
// with a BYDAY list of plain weekdays. A weekly one holds each of them once in every INTERVAL
// weeks, whatever WKST and the first start's weekday; a daily one repeats its weekdays every
// lcm(INTERVAL, 7) days. A monthly start on the 29th or later and a yearly one on 29 February
// are not at a fixed pace (some months and years have no such day). Any other rule is walked
// from its first start.
struct RecurrenceJump {
  enum class Kind {
    walkFromFirst,  // the rule does not qualify, or the range begins near the first start
    nothingLeft,    // COUNT ends before the range
    resume,         // walk the rule from `start`, with `count` occurrences left of COUNT
  };

  Kind kind = Kind::walkFromFirst;
  icaltimetype start{};
  int count = 0;  // 0: the rule has no COUNT

  // The jump for `rule`, first occurring at `first`, toward the occurrences that start at or
  // after the instant `earliest`. It lands a day of wall time (in the zone of `first`; the local
  // one for a date or a floating time) before `earliest` or earlier, so no change of a zone's
  // offset makes it pass such an occurrence.
  static RecurrenceJump toward(const icalrecurrencetype& rule, const icaltimetype& first,
                               std::time_t earliest);

  // The only wall times at which a daily or weekly rule at a fixed pace may start an occurrence
  // from the instant `earliest` to `latest`: its first start's time of day, on the weekdays it
  // names (a weekly one without BYDAY: its first start's weekday), on the dates of those
  // instants' wall times and a day either side. Nothing for another rule, or a stretch of a
  // week or more, where every weekday is among them. Asking libical for a rule's occurrences
  // costs far more than converting these few times.
  static std::optional<std::vector<icaltimetype>> possibleStarts(const icalrecurrencetype& rule,
                                                                 const icaltimetype& first,
                                                                 std::time_t earliest,
                                                                 std::time_t latest);
};

}  // namespace mivora
