#pragma once

#include <functional>
#include <optional>

#include "core/shell/settings/OnboardingStep.h"

namespace mivora {

class UserSettings;

// How far the user got through the first run, decided at start-up: the page the first-run
// window opens at, or nothing when the launcher shows at once.
class OnboardingProgress {
 public:
  using Step = OnboardingStep;

  // What the decision asks of Local AI beyond the settings. An empty answer counts as no.
  struct LocalAI {
    // Local AI can run on this computer.
    std::function<bool()> isSupported;
    // The preferred model is ready for offline use and its Python environment installed.
    std::function<bool()> isModelReady;
  };

  // Not through the setup: the welcome. Through it with Local AI on, supported and not ready:
  // the model page. Otherwise nothing.
  static std::optional<Step> firstIncompleteStep(const UserSettings& settings,
                                                 const LocalAI& localAI);
};

}  // namespace mivora
