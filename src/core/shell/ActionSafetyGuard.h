#pragma once

#include "core/model/SearchAction.h"
#include "core/model/SearchCandidate.h"

// Which requests move files to the Trash, so that the launcher can ask before it passes them on.
// The dispatcher itself does not consult these tests.
namespace mivora::ActionSafetyGuard {

// True only for `purgeDownloads`.
bool isDestructive(SearchAction action);
// True for a clean-up row: its "action" metadata is "trash_file" or "purge_downloads".
bool isDestructive(const SearchCandidate& candidate);

}  // namespace mivora::ActionSafetyGuard
