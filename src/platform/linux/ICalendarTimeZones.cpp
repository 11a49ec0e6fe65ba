#include "platform/linux/ICalendarTimeZones.h"

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <optional>

namespace mivora {
namespace {

std::atomic<std::uint64_t> stepsSoFar = 0;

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
    ++stepsSoFar;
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

std::atomic<std::uint64_t> listingsSoFar = 0;

int presentYear() {
  static const int year = icaltime_today().year;
  return year;
}

// Per zone, the last year libical keeps its changes for, as `reach` had them listed.
class ListedYears {
 public:
  // The year to list the zone's changes up to for a time of `year`; none when they are.
  std::optional<int> listingFor(const icaltimezone* zone, int year) {
    std::lock_guard lock(mutex_);
    int& listed = listed_[zone];
    if (year <= listed) return std::nullopt;
    const int target =
        std::min(ICalendarTimeZones::kLastListedYear - kExtraYears, year + (year - presentYear()));
    listed = target + kExtraYears;
    return target;
  }

 private:
  static constexpr int kExtraYears = 5;  // libical lists five years past the year asked
  std::mutex mutex_;
  // A zone freed and another made at its place finds a year listed that is not: libical then
  // lists the newer as it goes, more often but rightly.
  std::unordered_map<const icaltimezone*, int> listed_;  // guarded by mutex_
};

ListedYears& listedYears() {
  static ListedYears* years = new ListedYears();  // outlives every thread that converts times
  return *years;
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
  return Verdict::used;
}

std::uint64_t ICalendarTimeZones::stepsTaken() { return stepsSoFar.load(); }

void ICalendarTimeZones::reach(icaltimezone* zone, int year) {
  // Up to five years past the present libical lists once, at the first time converted.
  if (zone == nullptr || year <= presentYear() + 5) return;
  const std::optional<int> target = listedYears().listingFor(zone, year);
  if (!target) return;
  ++listingsSoFar;
  icaltimetype first = icaltime_null_time();
  first.year = *target;
  first.month = 1;
  first.day = 1;
  icaltimezone_get_utc_offset(zone, &first, nullptr);
}

std::uint64_t ICalendarTimeZones::listings() { return listingsSoFar.load(); }

}  // namespace mivora
