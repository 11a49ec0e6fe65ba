#include "core/contextual/SemanticSimilarity.h"

#include "core/ranking/AppleSemanticMatcher.h"

namespace mivora {

SemanticSimilarity sentenceSimilarity(std::shared_ptr<const AppleSemanticMatcher> matcher) {
  if (!matcher->hasSentenceEmbedding()) return {};
  return [matcher](std::string_view query, std::string_view target) {
    return matcher->similarity(query, target);
  };
}

}  // namespace mivora
