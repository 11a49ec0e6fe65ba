#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/model/ChoiceRecord.h"
#include "core/model/ContextualMivora.h"
#include "core/runtime/Date.h"

namespace mivora {

// The moment a contextual question is anchored at, learnt from the user's past choices. Any
// thread.
class ContextualAnchors {
 public:
  virtual ~ContextualAnchors() = default;

  virtual std::optional<Date> anchor(const ContextualMivora& request,
                                     const std::vector<ChoiceRecord>& choices, Date now) const = 0;

  // The time of the latest earlier choice whose query held the request's anchor terms
  // (`ContextualPlan::anchor`).
  static std::shared_ptr<ContextualAnchors> fromChoices();
};

}  // namespace mivora
