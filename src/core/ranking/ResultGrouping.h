#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

// Shapes the ranked list the launcher paints: one "Top Hit", then titled sections in the
// order of their best members, each capped; calendar events in time order; lists that carry
// their own sections pass untouched. Main thread.
namespace mivora::ResultGrouping {

inline constexpr std::string_view topHit = "Top Hit";

// The painted list. When every result after the top hit falls into one section, that
// section is capped only by `maxTotal` (the top hit counts towards it).
std::vector<SearchCandidate> group(std::vector<SearchCandidate> candidates, std::size_t perGroupCap,
                                   std::size_t maxTotal, Date now);

// "Applications", "Documents", "Folders", … by kind, and for files by extension.
std::string sectionTitle(const SearchCandidate& candidate);

// The dated calendar events put in time order within the slots they occupy: current and
// upcoming events (started at most an hour before `now`) earliest first, then past events
// latest first. Every other result keeps its slot.
std::vector<SearchCandidate> chronologicalEvents(std::vector<SearchCandidate> candidates, Date now);

}  // namespace mivora::ResultGrouping
