#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

// What ties a candidate to the anchor time of a contextual question ("what did I copy during
// the meeting"): the reason tag that both general ranking and contextual search give it.
namespace mivora::AnchorEvidence {

inline constexpr std::string_view modifiedNearSelection = "modified-near-selection";
inline constexpr std::string_view copiedNearSelection = "copied-near-selection";

// How far from the anchor, either side, a date still counts as near it (ends included).
inline constexpr std::chrono::seconds proximity{1800};

// A file modified, or a clipboard item copied, within `proximity` of the anchor gets its tag;
// other kinds, a missing date or a larger distance get none. Pure.
std::optional<std::string_view> evidence(const SearchCandidate& candidate, Date anchor);

}  // namespace mivora::AnchorEvidence
