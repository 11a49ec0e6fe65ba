#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/model/UserSettings.h"
#include "platform/fake/FakeFloatingWindowSystem.h"
#include "platform/fake/FakeGlobalShortcutManager.h"
#include "ui/LauncherViewTestModel.h"
#include "ui/launcher/FloatingPanel.h"
#include "ui/onboarding/OnboardingWindow.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

class AppDelegateTest : public uitest::LauncherViewModelFixture {
 protected:
  ~AppDelegateTest() override { FloatingWindowSystem::setShared(nullptr); }

  // A fake window system in place of the real one until the test ends.
  static std::shared_ptr<FakeFloatingWindowSystem> useFakeWindows() {
    auto windows = std::make_shared<FakeFloatingWindowSystem>();
    FloatingWindowSystem::setShared(windows);
    return windows;
  }

  AppDelegate::Environment environment() {
    AppDelegate::Environment e;
    e.mainLoop = &loop;
    e.settings = settings;
    e.shortcuts = shortcuts;
    e.makeLauncherServices = [this] {
      LauncherServices s = services();
      s.prepareIndex = [this] { ++viewModelIndexPreparations; };
      return s;
    };
    e.connectHooks = [](LauncherViewModel&) {};
    e.runInBackground = [](std::function<void()> job) { job(); };
    e.prepareIndex = [this] { ++indexPreparations; };
    e.warmApplications = [this] { ++applicationWarmUps; };
    e.refreshLocalAIHealth = [this] { ++healthChecks; };
    e.localAIStatus = [this] { return localAI; };
    e.warmUpLocalModel = [this] { ++localModelWarmUps; };
    e.quit = [this] { ++quits; };
    e.configureActivityObserver = [this] { ++activityConfigurations; };
    e.configureVisualCapture = [this] { ++visualConfigurations; };
    return e;
  }

  std::shared_ptr<FakeGlobalShortcutManager> shortcuts =
      std::make_shared<FakeGlobalShortcutManager>();
  int viewModelIndexPreparations = 0;
  int indexPreparations = 0;
  int applicationWarmUps = 0;
  int healthChecks = 0;
  LocalAIStatus localAI;
  int localModelWarmUps = 0;
  int quits = 0;
  int activityConfigurations = 0;
  int visualConfigurations = 0;
};

TEST_F(AppDelegateTest, captureStartsWhenItsSwitchIsOnAndFollowsEveryChange) {
  settings->setPermissionSetupCompleted(true);
  settings->setVisualMivoraEnabled(false);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(activityConfigurations, settings->activityContextEnabled() ? 1 : 0);
  EXPECT_EQ(visualConfigurations, 0);
  const int before = activityConfigurations;

  settings->setActivityContextEnabled(false);  // the settings' hooks, queued on the main loop
  settings->setVisualMivoraEnabled(true);
  loop.runPending();
  EXPECT_EQ(activityConfigurations, before + 1);
  EXPECT_GE(visualConfigurations, 1);
  settings->setHotkeyKeyCode(36);  // the hot-key hook is carried in the same hooks
  EXPECT_EQ(shortcuts->registered()->keyCode, 36u);
}

TEST_F(AppDelegateTest, withSetupCompleteThePanelShowsAndTheHealthCheckWaitsFiveSeconds) {
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  EXPECT_TRUE(delegate.launcherPanel()->isVisible());
  EXPECT_EQ(delegate.onboardingWindow(), nullptr);
  EXPECT_EQ(indexPreparations, 1);
  EXPECT_EQ(applicationWarmUps, 1);
  loop.advance(4900ms);
  EXPECT_EQ(healthChecks, 0);
  loop.advance(100ms);
  EXPECT_EQ(healthChecks, 1);
}

TEST_F(AppDelegateTest, aShorterHealthCheckDelayIsWhatTheCheckWaits) {
  settings->setPermissionSetupCompleted(true);
  auto quick = environment();
  quick.healthCheckDelay = 200ms;
  AppDelegate delegate(std::move(quick));
  delegate.applicationDidFinishLaunching();
  loop.advance(199ms);
  EXPECT_EQ(healthChecks, 0);
  loop.advance(1ms);
  EXPECT_EQ(healthChecks, 1);
}

TEST_F(AppDelegateTest, anUnfinishedFirstRunShowsItsWindowUntilFinishShowsThePanel) {
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  ASSERT_NE(delegate.onboardingWindow(), nullptr);
  EXPECT_TRUE(delegate.onboardingWindow()->isVisible());
  EXPECT_EQ(delegate.onboardingWindow()->windowTitle(), "Set Up Orvanta");
  EXPECT_FALSE(delegate.launcherPanel()->isVisible());
  settle();
  loop.advance(10s);
  EXPECT_EQ(healthChecks, 0);
  EXPECT_EQ(indexPreparations, 0);
  EXPECT_EQ(viewModelIndexPreparations, 1);  // the view model's own start-up still prepares it

  const auto focusBefore = delegate.launcherViewModel()->focusRequestToken();
  // Through the four pages; Local AI counts as unsupported without an install flow.
  auto& onboarding = static_cast<OnboardingWindow*>(delegate.onboardingWindow())->model();
  for (int page = 0; page < 3; ++page) onboarding.primary();
  EXPECT_EQ(onboarding.step(), OnboardingStep::ready);
  EXPECT_FALSE(delegate.launcherPanel()->isVisible());
  onboarding.primary();
  EXPECT_TRUE(settings->permissionSetupCompleted());
  EXPECT_FALSE(delegate.onboardingWindow()->isVisible());
  EXPECT_TRUE(delegate.launcherPanel()->isVisible());
  EXPECT_GT(delegate.launcherViewModel()->focusRequestToken(), focusBefore);
  EXPECT_EQ(indexPreparations, 1);
  EXPECT_EQ(healthChecks, 0);
}

TEST_F(AppDelegateTest, startsOnceAndTheHotKeyTogglesThePanel) {
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  FloatingPanel* panel = delegate.launcherPanel();
  delegate.startApp();
  EXPECT_EQ(delegate.launcherPanel(), panel);
  EXPECT_EQ(indexPreparations, 1);
  ASSERT_TRUE(shortcuts->registered());
  EXPECT_EQ(shortcuts->registered()->keyCode, 49u);
  EXPECT_EQ(shortcuts->registered()->modifiers, 2048u);

  shortcuts->press();
  EXPECT_FALSE(panel->isVisible());
  shortcuts->press();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(indexPreparations, 2);  // every showing prepares the index again

  settings->setHotkeyKeyCode(36);  // the settings' hook re-registers the key
  EXPECT_EQ(shortcuts->registered()->keyCode, 36u);
}

TEST_F(AppDelegateTest, openingThePanelWarmsTheLocalModelOnlyWhileItWorks) {
  settings->setPermissionSetupCompleted(true);
  settings->setVizaAssistanceEnabled(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  struct Row {
    LocalAIStatus::State state;
    bool switchOn;
    int warmUps;
  };
  for (const Row& row : {Row{LocalAIStatus::State::off, true, 0},
                         Row{LocalAIStatus::State::checking, true, 0},
                         Row{LocalAIStatus::State::notWorking, true, 0},
                         Row{LocalAIStatus::State::working, false, 0},
                         Row{LocalAIStatus::State::working, true, 1}}) {
    SCOPED_TRACE(static_cast<int>(row.state));
    localAI.state = row.state;
    settings->setVizaAssistanceEnabled(row.switchOn);
    localModelWarmUps = 0;
    delegate.launcherPanel()->dismiss();
    delegate.toggleLauncher();
    EXPECT_TRUE(delegate.launcherPanel()->isVisible());
    EXPECT_EQ(localModelWarmUps, row.warmUps);
  }
}

TEST_F(AppDelegateTest, theHotKeyAsksForTheFocusWithThePressTime) {
  const auto windows = useFakeWindows();
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  shortcuts->press(/*timestamp=*/1000);  // hides the panel shown at start-up
  shortcuts->press(/*timestamp=*/1234);
  const auto panel = std::to_string(delegate.launcherPanel()->winId());
  EXPECT_EQ(windows->requests().back(), "activate " + panel + " at 1234");
  EXPECT_NE(std::ranges::find(windows->requests(), "float " + panel), windows->requests().end());
}

TEST_F(AppDelegateTest, losingTheActivationHidesThePanelButALateReportFromBeforeAShowingDoesNot) {
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  delegate.applicationDidResignActive();  // about the focus before the panel showed
  EXPECT_TRUE(delegate.launcherPanel()->isVisible());
  delegate.applicationDidBecomeActive();
  delegate.applicationDidResignActive();
  EXPECT_FALSE(delegate.launcherPanel()->isVisible());
}

// The hot key pressed twice quickly: the panel takes the focus back before the toolkit reports
// losing it, so the application stays active and the next report is of a real loss.
TEST_F(AppDelegateTest, aPanelShownAgainQuicklyHidesOnceItHasHeldTheFocusAndLostIt) {
  const auto windows = useFakeWindows();
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  delegate.applicationDidBecomeActive();
  shortcuts->press(/*timestamp=*/1000);
  shortcuts->press(/*timestamp=*/1100);
  delegate.applicationDidResignActive();  // late: the panel has not held the focus yet
  EXPECT_TRUE(delegate.launcherPanel()->isVisible());
  windows->setLostFocus(true);
  delegate.applicationDidResignActive();
  EXPECT_FALSE(delegate.launcherPanel()->isVisible());
}

// While the application is not active the toolkit reports no focus move: a panel whose loss
// report came before the focus settled, or one shown without the focus ever arriving, still
// hides once another program's window takes the focus; once the application is active again,
// the toolkit's own report does it.
TEST_F(AppDelegateTest, aPanelWithoutTheFocusHidesWhenAnotherProgramTakesItUnreported) {
  struct Row {
    const char* name;
    bool activeBeforeShowing;
    bool lateReport;
    bool activeAfterShowing;
    bool hidden;
  };
  const std::vector<Row> rows = {
      {"shown again quickly, the late report before the other window took the focus", true, true,
       false, true},
      {"shown while not active, the focus never arriving", false, false, false, true},
      {"shown and active: the toolkit reports the loss itself", false, false, true, false},
  };
  for (const Row& row : rows) {
    const auto windows = useFakeWindows();
    settings->setPermissionSetupCompleted(true);
    AppDelegate delegate(environment());
    delegate.applicationDidFinishLaunching();
    if (row.activeBeforeShowing) delegate.applicationDidBecomeActive();
    shortcuts->press(/*timestamp=*/1000);
    shortcuts->press(/*timestamp=*/1100);
    if (row.lateReport) delegate.applicationDidResignActive();
    if (row.activeAfterShowing) delegate.applicationDidBecomeActive();
    loop.advance(AppDelegate::kFocusWatchInterval * 3);
    EXPECT_TRUE(delegate.launcherPanel()->isVisible()) << row.name;

    windows->setLostFocus(true);  // another program's window took the focus
    loop.advance(AppDelegate::kFocusWatchInterval);
    EXPECT_EQ(!delegate.launcherPanel()->isVisible(), row.hidden) << row.name;
  }
}

TEST_F(AppDelegateTest, theStatusMenuQuitsAndHasNoUpdateEntryWithoutAnUpdater) {
  settings->setPermissionSetupCompleted(true);
  AppDelegate delegate(environment());
  delegate.applicationDidFinishLaunching();
  for (const auto& item : delegate.statusMenu()->items()) {
    if (item.command == StatusMenuModel::Command::checkForUpdates) {
      EXPECT_TRUE(item.isHidden);
    }
  }
  delegate.perform(StatusMenuModel::Command::openSettings);
  ASSERT_NE(delegate.settingsWindow(), nullptr);
  EXPECT_TRUE(delegate.settingsWindow()->isVisible());
  EXPECT_TRUE(delegate.isRegularApplication());
  delegate.settingsWindow()->close();
  EXPECT_FALSE(delegate.isRegularApplication());
  delegate.perform(StatusMenuModel::Command::quit);
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace mivora
