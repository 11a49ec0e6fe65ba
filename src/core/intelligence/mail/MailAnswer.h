#pragma once

#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"

namespace mivora {

// What the mail service answers a mail question with: its rows in display order, one line
// describing them, and whether it is the row asking for access to the mail folders.
struct MailAnswer {
  std::vector<SearchCandidate> candidates;
  std::string summary;
  bool needsAccess = false;
};

}  // namespace mivora
