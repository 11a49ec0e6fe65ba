#pragma once

#include <functional>
#include <string_view>

namespace mivora {

// How close a query is in meaning to a text, 0 to 1, from a sentence model; empty when no such
// model is available, and the semantic fallbacks of contextual matching are then skipped.
// Tests put a function of their own here.
using SemanticSimilarity = std::function<double(std::string_view query, std::string_view target)>;

// The shared semantic matcher's sentence similarity when it has a sentence embedding; empty
// otherwise (always on Linux today).
SemanticSimilarity platformSemanticSimilarity();

}  // namespace mivora
