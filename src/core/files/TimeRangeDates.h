#pragma once

#include <optional>

#include "core/runtime/Date.h"

// Which dates of a file or folder a request's time range ("from last week", "created
// yesterday", "downloaded today") is tested against. The index query and the folder walk pass
// what is kept here to the intent filter. Pure: no file system, any thread.
namespace mivora::TimeRangeDates {

// The dates file search knows of one item; each absent when unknown.
struct ItemDates {
  std::optional<Date> modified;  // content modification
  std::optional<Date> created;   // birth
  std::optional<Date> added;     // added to its folder; on Linux the birth time again

  friend bool operator==(const ItemDates&, const ItemDates&) = default;
};

// The dates of an item that a time range may test. `whereFilesArrive`: the item lies in the
// Downloads or Desktop folder (`StandardFolders::receivesArrivals`). Where files arrive, all of them:
// there the birth is the arrival, which "downloaded today" asks about even when the download
// kept an older modification time. Elsewhere a creation or added date later than the
// modification time marks a copy or a restore (`cp -a`, an unpacked archive, a backup brought
// back) and says nothing about the file itself: it is dropped, and the modification time is
// tested alone.
ItemDates forTimeRange(ItemDates dates, bool whereFilesArrive);

}  // namespace mivora::TimeRangeDates
