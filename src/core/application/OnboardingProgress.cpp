#include "core/application/OnboardingProgress.h"

#include "core/model/UserSettings.h"

namespace mivora {

std::optional<OnboardingProgress::Step> OnboardingProgress::firstIncompleteStep(
    const UserSettings& settings, const LocalAI& localAI) {
  if (!settings.permissionSetupCompleted()) return Step::welcome;
  if (!settings.vizaAssistanceEnabled()) return std::nullopt;
  const bool supported = localAI.isSupported && localAI.isSupported();
  // The model is not asked about on a computer that cannot run it.
  if (supported && !(localAI.isModelReady && localAI.isModelReady())) return Step::model;
  return std::nullopt;
}

}  // namespace mivora
