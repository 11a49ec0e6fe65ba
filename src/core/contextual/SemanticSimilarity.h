#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace mivora {

class AppleSemanticMatcher;

// How close a query is in meaning to a text, 0 to 1, from a sentence model; empty when no such
// model is available, and the semantic fallbacks of contextual matching are then skipped.
// Tests put a function of their own here.
using SemanticSimilarity = std::function<double(std::string_view query, std::string_view target)>;

// The matcher's sentence similarity when it has a sentence embedding; empty otherwise (always
// on Linux today).
SemanticSimilarity sentenceSimilarity(std::shared_ptr<const AppleSemanticMatcher> matcher);

}  // namespace mivora
