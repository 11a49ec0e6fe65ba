#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/contextual/ContextDiagnostic.h"
#include "core/contextual/EvidenceExplanation.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

// What a contextual search answers: its results in their final order, one line for the user,
// why each result matched (by candidate id) and why the answer may be empty or weak.
struct ContextSearchResult {
  std::vector<SearchCandidate> candidates;
  std::string notice;
  std::map<std::string, std::vector<EvidenceExplanation>> explanations;
  std::vector<ContextDiagnostic> diagnostics;
};

}  // namespace mivora
