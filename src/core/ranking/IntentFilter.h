#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/FileCategory.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/runtime/Date.h"

// Whether one file or folder fits a file request, and whether a name is exactly the query's
// keywords. Used by file search for every entry it walks or loads, and by the lexical ranker
// for its exact-name bonus. No index; the file system only for the user's folder names (see
// StandardFolders); any thread.
namespace mivora::IntentFilter {

// The request's time range, when it has one, must contain at least one of `dates` (absent
// dates are ignored, their order does not matter); then the item must be of the requested
// file category: a folder fits a folder or project request, and any other category only when
// its name is exactly the keywords or the words typed; a file fits by extension (screenshots
// also by a name beginning with "screenshot" or by lying in the Screenshots folder of the
// user's Pictures, projects also by a whole marker-file name); a request that names a format
// of the category (`fileExtensions`) takes only those extensions. A request without a file
// category accepts every item that passed the time range.
bool matchesIntent(const Url& url, std::string_view filename, bool isDirectory,
                   std::span<const std::optional<Date>> dates, const SearchIntent& intent);

// Whether a lower-case extension is one the request takes for its category: one of the named
// format's extensions when the request has them, else one the category lists.
bool isWantedExtension(std::string_view lowercasedExtension, FileCategory category,
                       const SearchIntent& intent);

// True when the name's words are the set of keywords (order and repeats aside), or when the
// name without its punctuation and spaces is the keywords run together in their order
// ("TetrisGame" for tetris game). Needs at least two distinct keywords: one word alone is
// never an exact name.
bool isNamedExactly(std::string_view name, std::span<const std::string> keywords);

}  // namespace mivora::IntentFilter
