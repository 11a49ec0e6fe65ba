#include "core/shell/SystemTogglePerformer.h"

#include <utility>


namespace mivora {
namespace {

class ExecutorToggles final : public SystemTogglePerformer {
 public:
  explicit ExecutorToggles(SystemActionExecutor::Services services)
      : services_(std::move(services)) {}

  // An executor per call: it keeps nothing, so toggles on several threads share no state.
  std::optional<std::string> performToggle(SystemToggle toggle) override {
    auto result = SystemActionExecutor(services_).perform(toggle);
    if (result.succeeded) return std::nullopt;
    return std::move(result.text);
  }

 private:
  const SystemActionExecutor::Services services_;
};

}  // namespace

std::shared_ptr<SystemTogglePerformer> SystemTogglePerformer::standard(
    SystemActionExecutor::Services services) {
  return std::make_shared<ExecutorToggles>(std::move(services));
}

}  // namespace mivora
