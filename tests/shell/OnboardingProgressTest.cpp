#include <gtest/gtest.h>

#include <optional>

#include "core/application/OnboardingProgress.h"
#include "model/TestSettings.h"

namespace mivora {
namespace {

using Step = OnboardingProgress::Step;

struct StartCase {
  const char* name;
  bool completed;
  bool localAIOn;
  bool supported;
  bool ready;
  std::optional<Step> expected;
};

TEST(OnboardingProgress, theFirstIncompleteStepFollowsTheSetupLocalAIAndItsModel) {
  const StartCase cases[] = {
      {"not completed", false, true, true, false, Step::welcome},
      {"not completed, all ready", false, true, true, true, Step::welcome},
      {"completed, Local AI off", true, false, true, false, std::nullopt},
      {"completed, supported, model missing", true, true, true, false, Step::model},
      {"completed, supported, model ready", true, true, true, true, std::nullopt},
      {"completed, unsupported", true, true, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto settings = settingsWith({{"onboarding_permissions_completed", c.completed},
                                  {"ai_viza_enabled", c.localAIOn}});
    int readinessAsked = 0;
    const OnboardingProgress::LocalAI localAI{
        .isSupported = [&] { return c.supported; },
        .isModelReady = [&] { return ++readinessAsked, c.ready; }};
    EXPECT_EQ(OnboardingProgress::firstIncompleteStep(*settings, localAI), c.expected) << c.name;
    if (!c.supported) {
      EXPECT_EQ(readinessAsked, 0) << c.name;
    }
  }
}

TEST(OnboardingProgress, unansweredLocalAIQuestionsCountAsUnsupported) {
  auto settings = settingsWith({{"onboarding_permissions_completed", true}});
  EXPECT_EQ(OnboardingProgress::firstIncompleteStep(*settings, {}), std::nullopt);
  EXPECT_EQ(onboardingStep(3), Step::ready);
  EXPECT_EQ(onboardingStep(4), std::nullopt);
  EXPECT_EQ(onboardingStep(-1), std::nullopt);
}

}  // namespace
}  // namespace mivora
