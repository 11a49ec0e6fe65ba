#include "core/shell/SystemTogglePerformer.h"

#include <utility>

#include "core/sources/SystemActionExecutor.h"

namespace mivora {
namespace {

class ExecutorToggles final : public SystemTogglePerformer {
 public:
  explicit ExecutorToggles(SystemActionExecutor::Services services)
      : services_(std::move(services)) {}

  // An executor per call: it keeps nothing, so toggles on several threads share no state.
  void performToggle(SystemToggle toggle) override {
    SystemActionExecutor(services_).performToggle(toggle);
  }

 private:
  const SystemActionExecutor::Services services_;
};

}  // namespace

std::shared_ptr<SystemTogglePerformer> SystemTogglePerformer::standard() {
  return std::make_shared<ExecutorToggles>(SystemActionExecutor::standard());
}

}  // namespace mivora
