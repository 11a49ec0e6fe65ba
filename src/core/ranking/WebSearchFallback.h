#pragma once

#include <vector>

#include "core/model/SearchCandidate.h"

// The row that offers to look the words up with a public web search: the last resort when
// nothing on this computer answers, and one that sends the words off it on Return. It never
// goes ahead of a row from this computer. Pure; any thread.
namespace mivora::WebSearchFallback {

// Whether the candidate is such a row (its metadata "webSearch" is set).
bool isWebSearch(const SearchCandidate& candidate);

// Moves the web-search rows behind every other row; each part keeps its order.
void keepLast(std::vector<SearchCandidate>& ranked);

}  // namespace mivora::WebSearchFallback
