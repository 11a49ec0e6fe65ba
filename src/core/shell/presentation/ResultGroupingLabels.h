#pragma once

#include <string>

#include "core/model/SearchCandidate.h"

// The short kind label of a row ("Application", "Folder", "PDF document"). Labels of file
// extensions come from the desktop's type descriptions and are cached; the cache is safe
// against concurrent use.
namespace mivora::ResultGrouping {

// "Application", "Folder", "PDF document", "QQQ file", … for rows and the preview pane.
std::string kindLabel(const SearchCandidate& candidate);

// Empties the kind-label cache, as memory pressure may; labels are then computed again.
void purgeKindLabels();

}  // namespace mivora::ResultGrouping
