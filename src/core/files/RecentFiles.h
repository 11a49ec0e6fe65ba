#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/store/MivoraStore.h"

// The most recently modified indexed files in a few folders, for suggestions and warm-ups.
// Reads the index only: the caller answers nothing while the index may not answer queries.
namespace mivora::RecentFiles {

// The store is asked for this many times the wanted count (plus the excluded ids); a call
// never looks further down the list than that.
inline constexpr int kFetchFactor = 4;

// Up to `limit` files strictly inside `inFolders` (default: the home folder's Downloads,
// Desktop and Documents), newest modification first, leaving out the ids in `excluding`,
// paths the policy excludes, hidden names and files no longer on disk. Empty for a limit
// below 1. Blocking; any thread.
std::vector<SearchCandidate> recentFiles(
    MivoraStore& store, const IndexPolicy& policy, const std::filesystem::path& home, int limit,
    const std::set<std::string>& excluding = {},
    const std::optional<std::vector<std::filesystem::path>>& inFolders = std::nullopt);

}  // namespace mivora::RecentFiles
