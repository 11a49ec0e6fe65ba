#pragma once

#include <string>

#include "core/understanding/MivoraPlan.h"

namespace mivora {

// The on-device model's reading of a query: a route and the query's words for each slot, an
// empty text where the query says nothing. Only a proposal: every text is checked against
// the query before any of it is used. The texts are the model's, unchanged and untrimmed.
struct PlanProposal {
  MivoraPlan::Route route = MivoraPlan::Route::any;
  std::string subject;
  std::string openWithApp;
  std::string sourceApp;
  std::string timePhrase;
  std::string anchor;  // X of "while/during/before/after X"

  friend bool operator==(const PlanProposal&, const PlanProposal&) = default;
};

}  // namespace mivora
