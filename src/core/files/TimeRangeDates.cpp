#include "core/files/TimeRangeDates.h"

namespace mivora::TimeRangeDates {
namespace {

// A birth after the last change of the contents: the contents came from an older file.
bool marksACopy(const std::optional<Date>& birth, const std::optional<Date>& modified) {
  return birth && modified && *birth > *modified;
}

}  // namespace

ItemDates forTimeRange(ItemDates dates, bool whereFilesArrive) {
  if (whereFilesArrive) return dates;
  if (marksACopy(dates.created, dates.modified)) dates.created.reset();
  if (marksACopy(dates.added, dates.modified)) dates.added.reset();
  return dates;
}

}  // namespace mivora::TimeRangeDates
