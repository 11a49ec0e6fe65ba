#pragma once

#include <optional>
#include <stop_token>
#include <string_view>

#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// A language model that proposes part of a code-and-mail plan: the people a mail or messages
// query is about, or vocabulary for a code query's concept. A proposal is only a suggestion;
// grounding keeps what the query bears out.
class ModelPlanning {
 public:
  virtual ~ModelPlanning() = default;

  // Any thread.
  virtual bool isAvailable() const = 0;
  // Any thread; may block for a few seconds. Nothing when the model cannot answer, fails,
  // takes too long or `stop` is requested. Never throws.
  virtual std::optional<QueryPlan> propose(std::string_view query, QueryPlan::Source source,
                                           std::stop_token stop) = 0;
  // Any thread; returns at once. Lets the model load what the next proposal needs.
  virtual void prewarm() = 0;
};

}  // namespace mivora
