#pragma once

#include <optional>

namespace mivora {

class UserSettings;

// How far the user got through the first-run steps. Until the first-run window is built the
// only step is the welcome, done once the permission setup is marked complete.
class OnboardingProgress {
 public:
  enum class Step { welcome };

  // The first step still to do; nothing when the setup is complete.
  static std::optional<Step> firstIncompleteStep(const UserSettings& settings);
};

}  // namespace mivora
