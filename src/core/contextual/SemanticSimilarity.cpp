#include "core/contextual/SemanticSimilarity.h"

#include "core/ranking/AppleSemanticMatcher.h"

namespace mivora {

SemanticSimilarity platformSemanticSimilarity() {
  auto matcher = AppleSemanticMatcher::shared();
  if (!matcher->hasSentenceEmbedding()) return {};
  return [matcher](std::string_view query, std::string_view target) {
    return matcher->similarity(query, target);
  };
}

}  // namespace mivora
