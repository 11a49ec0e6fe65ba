#include <gtest/gtest.h>

#include "core/localai/VizaModelConfiguration.h"
#include "core/shell/settings/OnboardingModel.h"
#include "model/TestSettings.h"
#include "shell/settings/FakeInstallFlow.h"

namespace mivora {
namespace {

using Step = OnboardingStep;
using Phase = LocalModelInstallFlow::Phase;
using Kind = Phase::Kind;
using Action = LocalModelInstallRow::Action;

class OnboardingModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<OnboardingModel> open(Step start) {
    auto model = std::make_unique<OnboardingModel>(
        start, OnboardingModel::Services{.settings = settings,
                                         .install = flow,
                                         .permissions = [this] { return permissions; },
                                         .raiseWindow = [this] { ++raised; },
                                         .onFinish = [this] { ++finished; }});
    model->setOnChange([this] { ++redraws; });
    model->appeared();
    return model;
  }

  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeInstallFlow> flow = std::make_shared<FakeInstallFlow>();
  OnboardingModel::PermissionStates permissions = {{SystemPermission::fullDiskAccess, true},
                                                   {SystemPermission::accessibility, false}};
  int raised = 0;
  int finished = 0;
  int redraws = 0;
};

TEST_F(OnboardingModelTest, thePrimaryPillLeadsThroughTheFourStepsAndFinishesOnce) {
  auto model = open(Step::welcome);
  EXPECT_EQ(model->primaryTitle(), "Get Started");
  EXPECT_FALSE(model->showsBack());
  EXPECT_TRUE(flow->runs.empty());  // nothing downloads from the welcome page

  model->primary();
  EXPECT_EQ(model->step(), Step::model);
  ASSERT_EQ(flow->runs.size(), 1u);  // the model page starts the download by itself
  EXPECT_FALSE(flow->runs[0].reinstallRuntime);
  EXPECT_EQ(model->primaryTitle(), "Setting up\u2026");
  EXPECT_FALSE(model->canContinue());
  model->primary();  // disabled: nothing happens
  EXPECT_EQ(model->step(), Step::model);
  EXPECT_TRUE(model->showsBack());
  EXPECT_FALSE(model->showsContinueWithoutLocalAI());

  flow->report(Phase::working("88 MB"));
  EXPECT_EQ(model->primaryTitle(), "Continue");
  EXPECT_EQ(model->modelCard().text, "Local AI is working (88 MB)");
  model->primary();
  EXPECT_EQ(model->step(), Step::permissions);
  EXPECT_TRUE(model->showsSkip());  // windows are not held

  model->primary();
  EXPECT_EQ(model->step(), Step::ready);
  EXPECT_EQ(model->primaryTitle(), "Start Searching");
  EXPECT_FALSE(model->showsBack());
  EXPECT_FALSE(settings->permissionSetupCompleted());
  model->primary();
  model->primary();
  EXPECT_TRUE(settings->permissionSetupCompleted());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(flow->runs.size(), 1u);
}

TEST_F(OnboardingModelTest, openedAtTheModelPageItDownloadsOnceAndBackKeepsTheRunGoing) {
  auto model = open(Step::model);
  ASSERT_EQ(flow->runs.size(), 1u);
  EXPECT_EQ(flow->runs[0].identifier, VizaModelConfiguration::compact().identifier);
  model->back();
  EXPECT_EQ(model->step(), Step::welcome);
  model->primary();  // back at the model page while the run goes on: no second run
  EXPECT_EQ(flow->runs.size(), 1u);
  EXPECT_EQ(flow->cancels, 0);

  model->perform(Action::cancel);
  EXPECT_EQ(model->modelCard().text, "Not downloaded yet");
  EXPECT_TRUE(model->modelCard().showsLargerModelSwitch);
  EXPECT_FALSE(model->canContinue());
  EXPECT_FALSE(model->showsContinueWithoutLocalAI());
}

TEST_F(OnboardingModelTest, theLargerModelIsCheckedButNotDownloadedAndTheSubtitleFollows) {
  flow->report(Phase::bootstrappingPython(PythonEnvironmentProgress::installingDependencies));
  auto model = open(Step::welcome);
  flow->cancelInstall();
  EXPECT_NE(model->modelSubtitle().find("(about 90 MB)"), std::string::npos);
  model->setPrefersStandardModel(true);
  EXPECT_TRUE(settings->vizaPreferredModelIsStandard());
  EXPECT_EQ(flow->refreshed.back(), VizaModelConfiguration::standard().identifier);
  EXPECT_TRUE(flow->runs.empty());
  EXPECT_NE(model->modelSubtitle().find("(about 220 MB)"), std::string::npos);
}

TEST_F(OnboardingModelTest, aFailureOffersTryAgainFixAndContinuingWithoutLocalAI) {
  auto model = open(Step::model);
  flow->report(Phase::failed("Couldn't read the model manifest bundled with the app."));
  EXPECT_EQ(model->modelCard().actions, std::vector<Action>{Action::tryAgain});
  EXPECT_TRUE(model->showsContinueWithoutLocalAI());
  model->perform(Action::tryAgain);
  EXPECT_FALSE(flow->runs.back().reinstallRuntime);
  flow->report(Phase::notWorking("Its model files are damaged."));
  EXPECT_EQ(model->modelCard().text,
            "Local AI downloaded but isn't working. Its model files are damaged.");
  model->perform(Action::fix);
  EXPECT_TRUE(flow->runs.back().reinstallRuntime);
  flow->report(Phase::failed("Download of weights.bin failed verification."));

  ASSERT_TRUE(settings->vizaAssistanceEnabled());
  model->continueWithoutLocalAI();
  EXPECT_FALSE(settings->vizaAssistanceEnabled());
  EXPECT_EQ(model->step(), Step::permissions);
}

TEST_F(OnboardingModelTest, onAComputerThatCannotRunLocalAIContinueIsOfferedAtOnce) {
  flow->settled = Phase::of(Kind::unsupported);
  auto model = open(Step::model);
  EXPECT_TRUE(flow->runs.empty());
  EXPECT_TRUE(model->canContinue());
  EXPECT_EQ(model->primaryTitle(), "Continue");
  EXPECT_FALSE(model->showsContinueWithoutLocalAI());
  EXPECT_EQ(model->modelCard().symbol, LocalModelInstallRow::Symbol::info);
}

TEST_F(OnboardingModelTest, aNewlyHeldPermissionRaisesTheWindowOnlyOnThePermissionsPage) {
  auto model = open(Step::welcome);
  permissions[SystemPermission::accessibility] = true;
  model->pollPermissions();
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(model->isGranted(SystemPermission::accessibility));  // not even read

  flow->settled = Phase::of(Kind::unsupported);
  permissions[SystemPermission::accessibility] = false;
  model->primary();
  model->primary();
  ASSERT_EQ(model->step(), Step::permissions);
  EXPECT_TRUE(model->showsSkip());
  permissions[SystemPermission::accessibility] = true;
  model->pollPermissions();
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(model->showsSkip());
  permissions[SystemPermission::fullDiskAccess] = false;
  model->pollPermissions();  // one went away: the rows follow, the window stays where it is
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(model->isGranted(SystemPermission::fullDiskAccess));
  EXPECT_TRUE(model->showsSkip());
}

}  // namespace
}  // namespace mivora
