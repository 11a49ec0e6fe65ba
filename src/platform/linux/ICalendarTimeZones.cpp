#include "platform/linux/ICalendarTimeZones.h"

#include <libical/ical.h>

namespace mivora {
namespace {

bool isObservance(icalcomponent* part) {
  const icalcomponent_kind kind = icalcomponent_isa(part);
  return kind == ICAL_XSTANDARD_COMPONENT || kind == ICAL_XDAYLIGHT_COMPONENT;
}

// The changes a yearly rule lists from `start` up to the last listed year, counted up to `most`
// and one more: past `most` the count stops.
std::size_t changesOf(const icalrecurrencetype& rule, icaltimetype start, std::size_t most) {
  icalrecur_iterator* iterator = icalrecur_iterator_new(rule, start);
  if (iterator == nullptr) return 0;
  std::size_t changes = 0;
  while (changes <= most) {
    const icaltimetype next = icalrecur_iterator_next(iterator);
    if (icaltime_is_null_time(next) || next.year > ICalendarTimeZones::kLastListedYear) break;
    ++changes;
  }
  icalrecur_iterator_free(iterator);
  return changes;
}

}  // namespace

bool ICalendarTimeZones::likeARealPlace(icalcomponent* zone) {
  std::size_t changes = 0;
  for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
       part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
    icalproperty* start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
    if (!isObservance(part) || start == nullptr) continue;  // libical passes over it too
    const icaltimetype first = icalproperty_get_dtstart(start);
    ++changes;
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(part, ICAL_ANY_PROPERTY)) {
      if (icalproperty_isa(p) == ICAL_RDATE_PROPERTY) ++changes;
      if (icalproperty_isa(p) != ICAL_RRULE_PROPERTY) continue;
      const icalrecurrencetype rule = icalproperty_get_rrule(p);
      if (rule.freq != ICAL_YEARLY_RECURRENCE) return false;
      if (changes > kMaxChanges) return false;
      changes += changesOf(rule, first, kMaxChanges - changes);
    }
    if (changes > kMaxChanges) return false;
  }
  return true;
}

}  // namespace mivora
