#include "core/shell/ContextualAnchors.h"

#include "core/contextual/ContextualPlan.h"

namespace mivora {
namespace {

class ChoiceAnchors final : public ContextualAnchors {
 public:
  std::optional<Date> anchor(const ContextualMivora& request,
                             const std::vector<ChoiceRecord>& choices, Date now) const override {
    return ContextualPlan::anchor(request, choices, now);
  }
};

}  // namespace

std::shared_ptr<ContextualAnchors> ContextualAnchors::fromChoices() {
  return std::make_shared<ChoiceAnchors>();
}

}  // namespace mivora
