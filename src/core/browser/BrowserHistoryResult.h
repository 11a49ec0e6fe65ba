#pragma once

#include <string>
#include <vector>

#include "core/browser/BrowserVisit.h"

namespace mivora {

// The answer of a history search: the visits found, newest first, and short texts for the
// user about what was unreadable or cut short (empty when all went well).
struct BrowserHistoryResult {
  std::vector<BrowserVisit> visits;
  std::vector<std::string> notices;
};

}  // namespace mivora
