#include "core/files/TimeRangeDates.h"

#include <algorithm>
#include <array>

namespace mivora::TimeRangeDates {
namespace {

constexpr std::array<std::string_view, 2> kArrivalFolders = {"/Downloads", "/Desktop"};

// A birth after the last change of the contents: the contents came from an older file.
bool marksACopy(const std::optional<Date>& birth, const std::optional<Date>& modified) {
  return birth && modified && *birth > *modified;
}

}  // namespace

bool isWhereFilesArrive(std::string_view path) {
  return std::ranges::any_of(kArrivalFolders, [path](std::string_view folder) {
    return path.find(folder) != std::string_view::npos;
  });
}

ItemDates forTimeRange(std::string_view path, ItemDates dates) {
  if (isWhereFilesArrive(path)) return dates;
  if (marksACopy(dates.created, dates.modified)) dates.created.reset();
  if (marksACopy(dates.added, dates.modified)) dates.added.reset();
  return dates;
}

}  // namespace mivora::TimeRangeDates
