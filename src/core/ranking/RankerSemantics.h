#pragma once

#include <functional>
#include <string_view>

namespace mivora {

// What the lexical ranker asks of the semantic side: whether the user allows on-device
// meaning matching, whether sentence similarity works on this machine, and how close a query
// is to a target in meaning (0…1). The program answers from its settings and semantic matcher
// (`LiveServices::rankerSemantics`); tests give their own answers.
struct RankerSemantics {
  std::function<bool()> isEnabled;
  std::function<bool()> isAvailable;
  std::function<double(std::string_view query, std::string_view target)> similarity;
};

}  // namespace mivora
