#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/contextual/EvidenceExplanation.h"
#include "core/contextual/SemanticSimilarity.h"
#include "core/model/ContextualMivora.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

// The last pass of a contextual search over its merged candidates: keeps those the recorded
// activity or their own dates place in the anchor interval, explains, scores and tags them.
// One pass per search; its calls share a budget of semantic fallbacks and the explanations
// they write. Not thread-safe; the pipeline's task alone uses it.
class ContextEvidencePass {
 public:
  // Candidates seen on screen that may still try the semantic fallback.
  static constexpr int visualBudgetStart = 15;
  static constexpr std::string_view reasonTag = "context-time";

  struct Inputs {
    ContextualMivora plan;
    std::vector<MivoraActivity> observations;  // in the pipeline's order
    std::set<std::string> projectDocumentIds;
    std::set<std::string> clipboardIds;
    DateInterval interval;
    SemanticSimilarity similarity;
  };

  explicit ContextEvidencePass(Inputs inputs);

  // The candidate with "contextEvidence", "localContextOnly", the signals, "contextScore" (also
  // its local score) and the "context-time" reason, or none when it is dropped. Its
  // explanations replace any earlier ones of the same id.
  std::optional<SearchCandidate> attach(const SearchCandidate& candidate);

  int visualBudget() const { return visualBudget_; }
  const std::map<std::string, std::vector<EvidenceExplanation>>& explanations() const {
    return explanations_;
  }

 private:
  Inputs inputs_;
  int visualBudget_ = visualBudgetStart;
  std::map<std::string, std::vector<EvidenceExplanation>> explanations_;
};

}  // namespace mivora
