#pragma once

#include <array>
#include <optional>

namespace mivora {

// The pages of the first-run window, in the order the user goes through them.
enum class OnboardingStep { welcome = 0, model = 1, permissions = 2, ready = 3 };

inline constexpr std::array<OnboardingStep, 4> kOnboardingSteps = {
    OnboardingStep::welcome, OnboardingStep::model, OnboardingStep::permissions,
    OnboardingStep::ready};

// The step of a raw value; nothing outside 0 to 3.
inline std::optional<OnboardingStep> onboardingStep(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<OnboardingStep>(raw);
}

}  // namespace mivora
