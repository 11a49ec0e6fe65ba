#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"

// The reasons a row shows: the candidate's "why" tags turned into phrases, at display time,
// in a fixed priority order rather than the order the stages added them. Pure; any thread.
namespace mivora::MatchReasons {

// The phrases of the candidate's tags in priority order, each phrase once, at most `limit`.
// Tags without a phrase ("exact-name", "code-match", …) are passed over.
std::vector<std::string> phrases(const SearchCandidate& candidate, std::size_t limit);

}  // namespace mivora::MatchReasons
