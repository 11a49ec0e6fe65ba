#include "platform/linux/ICalendarTimeZones.h"

#include <libical/ical.h>

#include <algorithm>
#include <optional>

namespace mivora {
namespace {

thread_local std::uint64_t stepsOnThisThread = 0;

bool isObservance(icalcomponent* part) {
  const icalcomponent_kind kind = icalcomponent_isa(part);
  return kind == ICAL_XSTANDARD_COMPONENT || kind == ICAL_XDAYLIGHT_COMPONENT;
}

// The changes a yearly rule lists from `start` up to the last listed year, told from the
// changes of its first sampled years; nothing when they are more than `most`. Each step taken
// is counted in `steps`.
std::optional<std::size_t> changesOf(const icalrecurrencetype& rule, icaltimetype start,
                                     std::size_t most, std::size_t& steps) {
  icalrecur_iterator* iterator = icalrecur_iterator_new(rule, start);
  if (iterator == nullptr) return 0;
  const int lastSampled = start.year + ICalendarTimeZones::kSampledYears - 1;
  std::size_t sampled = 0;
  bool ended = false;
  while (sampled <= most) {
    const icaltimetype next = icalrecur_iterator_next(iterator);
    ++steps;
    ++stepsOnThisThread;
    ended = icaltime_is_null_time(next) || next.year > ICalendarTimeZones::kLastListedYear;
    if (ended || next.year > lastSampled) break;
    ++sampled;
  }
  icalrecur_iterator_free(iterator);
  if (sampled > most) return std::nullopt;
  if (ended) return sampled;
  const int lastYear = icaltime_is_null_time(rule.until)
                           ? ICalendarTimeZones::kLastListedYear
                           : std::min(rule.until.year, ICalendarTimeZones::kLastListedYear);
  const auto years = static_cast<std::size_t>(std::max(0, lastYear - start.year + 1));
  std::size_t changes = (sampled * years + ICalendarTimeZones::kSampledYears - 1) /
                        ICalendarTimeZones::kSampledYears;
  if (rule.count > 0) changes = std::min(changes, static_cast<std::size_t>(rule.count));
  if (changes > most) return std::nullopt;
  return changes;
}

// The changes libical would list for the zone up to the last listed year, and the steps taken
// to tell; nothing for the changes when the zone is like no real place's.
std::optional<std::size_t> listedChanges(icalcomponent* zone, std::size_t& steps) {
  std::size_t changes = 0;
  for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
       part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
    icalproperty* start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
    if (!isObservance(part) || start == nullptr) continue;  // libical passes over it too
    const icaltimetype first = icalproperty_get_dtstart(start);
    ++changes;
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(part, ICAL_ANY_PROPERTY)) {
      if (changes > ICalendarTimeZones::kMaxChanges) return std::nullopt;
      if (icalproperty_isa(p) == ICAL_RDATE_PROPERTY) ++changes;
      if (icalproperty_isa(p) != ICAL_RRULE_PROPERTY) continue;
      const icalrecurrencetype rule = icalproperty_get_rrule(p);
      if (rule.freq != ICAL_YEARLY_RECURRENCE) return std::nullopt;
      const auto ruled = changesOf(rule, first, ICalendarTimeZones::kMaxChanges - changes, steps);
      if (!ruled) return std::nullopt;
      changes += *ruled;
    }
  }
  if (changes > ICalendarTimeZones::kMaxChanges) return std::nullopt;
  return changes;
}

// libical lists the zone's changes up to the last listed year now, once: a time of any later
// year the clock holds finds them listed.
void listAtOnce(icalcomponent* zone) {
  icalcomponent* calendar = icalcomponent_get_parent(zone);
  icalproperty* tzid = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
  if (calendar == nullptr || tzid == nullptr) return;
  icaltimezone* listed = icalcomponent_get_timezone(calendar, icalproperty_get_tzid(tzid));
  if (listed == nullptr) return;
  icaltimetype lastYear = icaltime_null_time();
  lastYear.year = ICalendarTimeZones::kLastListedYear - 5;
  lastYear.month = 1;
  lastYear.day = 1;
  icaltimezone_get_utc_offset(listed, &lastYear, nullptr);
}

}  // namespace

ICalendarTimeZones::Verdict ICalendarTimeZones::judge(icalcomponent* zone) {
  if (left_ == 0) return Verdict::pastTheFilesBound;
  std::size_t steps = 0;
  const std::optional<std::size_t> changes = listedChanges(zone, steps);
  left_ -= std::min(left_, steps);
  if (!changes) return Verdict::likeNoPlace;
  if (*changes > left_) {
    left_ = 0;
    return Verdict::pastTheFilesBound;
  }
  left_ -= *changes;
  listAtOnce(zone);
  return Verdict::used;
}

std::uint64_t ICalendarTimeZones::stepsTaken() { return stepsOnThisThread; }

}  // namespace mivora
