#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/understanding/planning/PlanProposal.h"

namespace mivora {

// A route planner that reads a query with a language model.
class MivoraPlanModel {
 public:
  // Longer time limits are cut to this; callers pass a few seconds.
  static constexpr std::chrono::hours kLongestTimeout{24};

  virtual ~MivoraPlanModel() = default;

  // Any thread, several calls at once. The model's proposal for the query, or nothing when
  // it has none, fails, or `stop` is requested; after a stop request it returns promptly.
  virtual std::optional<PlanProposal> propose(std::string_view query, std::stop_token stop) = 0;

  // Any thread; returns at once. Gets a session ready for the next proposal.
  virtual void prewarm() = 0;

  // Any thread. Races `propose` against the time limit: the first to finish decides. When
  // the limit wins, the proposal is cancelled and the call returns as soon as `propose` has
  // given up, so no work outlives the call. A limit that is negative or not a number counts
  // as 0.
  std::optional<PlanProposal> proposeWithin(std::string_view query,
                                            std::chrono::duration<double> timeout);
};

}  // namespace mivora
