#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"

// Why a result is there. Every stage that has a reason appends a short tag to the candidate's
// metadata "why" ("picked-before|name"); only at display time are tags turned into phrases,
// in a fixed priority order rather than the order they were added. Pure; any thread.
namespace mivora::MatchReasons {

// The tag the local-AI reranker wrote under its former name; still read, never written.
inline constexpr std::string_view ruv = "ruv";

// A copy of the candidate whose "why" holds `tag` once, appended at the end unless already
// there; empty pieces of the stored list are dropped. A text that cannot be a tag (empty, or
// holding the "|" separator) is not added.
SearchCandidate adding(std::string_view tag, SearchCandidate candidate);

}  // namespace mivora::MatchReasons
