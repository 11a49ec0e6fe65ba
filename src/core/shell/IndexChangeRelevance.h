#pragma once

#include <vector>

#include "core/files/IndexChangeFeed.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"

// Whether a change of the file index could alter the rows of a search on screen. Cheap and
// generous: a needless answer of yes costs one quiet search, a wrong no leaves the list stale.
// Contents are not looked at: a changed file found only by its words inside is caught when
// its row is shown, or by the next crawl. Pure.
namespace mivora::IndexChangeRelevance {

// Yes for a crawl; for a path at or above a shown row (an edit, removal or rename of it); for
// a request of files with no keywords (a kind, time or folder listing, which any file may
// join); and for a path whose name or folder name could match one of the keywords. No when
// the request asks for something other than files.
bool couldMatch(const IndexChangeFeed::Change& change, const SearchIntent& intent,
                const std::vector<SearchCandidate>& shown);

}  // namespace mivora::IndexChangeRelevance
