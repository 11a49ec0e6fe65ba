#include "core/application/OnboardingProgress.h"

#include "core/model/UserSettings.h"

namespace mivora {

std::optional<OnboardingProgress::Step> OnboardingProgress::firstIncompleteStep(
    const UserSettings& settings) {
  if (settings.permissionSetupCompleted()) return std::nullopt;
  return Step::welcome;
}

}  // namespace mivora
