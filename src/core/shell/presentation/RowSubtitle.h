#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/Date.h"

namespace mivora {
class SearchCandidate;
}

// The second line of a result row. Main thread (the relative-date formatter is shared).
namespace mivora::RowSubtitle {

// For a file with a path: its shortened folder, the extra pieces of its own subtitle and,
// unless a suggestion phrase stands in for it, "Modified …". For a row of a mail or code
// answer (a message, an attachment, a definition, a file's uses) and any other result: its
// subtitle with the home folder shown as "~". Nothing when there is nothing to show.
std::optional<std::string> text(const SearchCandidate& candidate, Date now, std::string_view home);

// The folder path with the home folder shown as "~", and a deep path cut to its last two
// folders behind "…" ("~/…/Alpha/src").
std::string shortFolder(std::string_view path, std::string_view home);

// The text with the home folder replaced by "~" wherever it stands as a whole path prefix:
// followed by "/" or the end of the text, so a sibling such as "/Users/anabel" of the home
// folder "/Users/ana" stays as it is. A home folder that is empty or "/" replaces nothing.
std::string abbreviatingHome(std::string_view text, std::string_view home);

}  // namespace mivora::RowSubtitle
