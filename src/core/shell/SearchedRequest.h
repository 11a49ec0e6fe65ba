#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/sources/Calculator.h"

// How much of a request is searched: its first characters, cut once where a search starts, so
// that the plan, every source, the ranking and the answers all read the same bounded text. A
// pasted log file, hash or token then costs a search of its first characters, whatever its
// length; a long request answers what its first words find. Pure.
namespace mivora::SearchedRequest {

// Characters (code points) of a request that are searched. Longer than any expression the
// calculator evaluates, so a cut request is never calculated as if it were whole.
inline constexpr std::size_t kLongestSearched = 2000;
static_assert(kLongestSearched > Calculator::kMaxQueryBytes);

// The request's first `kLongestSearched` characters, the request itself when it is no longer.
// Cut as it stands (never back to a space), so a cut request holds at least that many bytes.
std::string searchedPart(std::string_view request);

}  // namespace mivora::SearchedRequest
