#pragma once

#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"

namespace mivora {

// A direct answer of code search or of the mail answers: its results, in the order the
// answering service gave them, and one line describing them, shown as the status line when the
// answer is shown alone.
struct PlanAnswer {
  std::vector<SearchCandidate> candidates;
  std::string summary;
};

}  // namespace mivora
