#pragma once

#include <string>
#include <unordered_map>

namespace mivora {

// The local model's relevance of each candidate to the query, 0 to 1, by candidate id.
// A candidate the model gave no usable answer for is absent.
using RelevanceScores = std::unordered_map<std::string, double>;

}  // namespace mivora
