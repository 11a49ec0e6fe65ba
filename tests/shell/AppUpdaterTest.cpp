#include "core/application/AppUpdater.h"

#include <gtest/gtest.h>

#include "core/runtime/ManualMainLoop.h"
#include "platform/UpdateFramework.h"

namespace mivora {
namespace {

class FakeUpdateFramework final : public UpdateFramework {
 public:
  bool canUpdate() const override { return updatable; }
  void start(Reports given) override {
    ++starts;
    reports = std::move(given);
  }
  void checkForUpdates() override { ++checks; }
  bool automaticallyChecks() const override { return automatic; }
  void setAutomaticallyChecks(bool value) override { automatic = value; }

  bool updatable = true;
  bool automatic = true;
  int starts = 0;
  int checks = 0;
  Reports reports;
};

TEST(AppUpdaterTest, aCopyThatCannotUpdateHasNoUpdater) {
  ManualMainLoop loop;
  AppUpdater updater(std::make_shared<NoUpdateFramework>(), loop);
  updater.start();
  EXPECT_FALSE(updater.isAvailable());
  EXPECT_FALSE(updater.automaticallyChecks());
  updater.checkForUpdates();  // nothing to ask
  EXPECT_FALSE(updater.availableVersion());
  EXPECT_FALSE(AppUpdater::currentVersion().empty());
}

TEST(AppUpdaterTest, startsTheFrameworkOnce) {
  ManualMainLoop loop;
  auto framework = std::make_shared<FakeUpdateFramework>();
  AppUpdater updater(framework, loop);
  updater.start();
  updater.start();
  EXPECT_EQ(framework->starts, 1);
  EXPECT_TRUE(updater.isAvailable());
  updater.checkForUpdates();
  EXPECT_EQ(framework->checks, 1);
}

TEST(AppUpdaterTest, aBackgroundFindWaitsInTheMenuUntilTheUserLooksOrTheCycleEnds) {
  ManualMainLoop loop;
  auto framework = std::make_shared<FakeUpdateFramework>();
  AppUpdater updater(framework, loop);
  int changes = 0;
  updater.observe([&changes] { ++changes; });
  updater.start();

  framework->reports.willHandleShowingUpdate("2.1", /*showsItself=*/false, /*userInitiated=*/false);
  EXPECT_FALSE(updater.availableVersion());  // moved to the main thread first
  loop.runPending();
  EXPECT_EQ(updater.availableVersion(), "2.1");
  framework->reports.willHandleShowingUpdate("2.1", false, false);
  loop.runPending();
  EXPECT_EQ(changes, 1);  // an equal value is no change

  framework->reports.didGiveUserAttention();
  loop.runPending();
  EXPECT_FALSE(updater.availableVersion());

  framework->reports.willHandleShowingUpdate("2.2", false, false);
  framework->reports.willFinishUpdateSession();
  loop.runPending();
  EXPECT_FALSE(updater.availableVersion());
}

TEST(AppUpdaterTest, anUpdateTheFrameworkShowsOrTheUserAskedForIsNotOffered) {
  ManualMainLoop loop;
  auto framework = std::make_shared<FakeUpdateFramework>();
  AppUpdater updater(framework, loop);
  updater.start();
  framework->reports.willHandleShowingUpdate("2.1", /*showsItself=*/false, /*userInitiated=*/true);
  framework->reports.willHandleShowingUpdate("2.1", /*showsItself=*/true, /*userInitiated=*/false);
  loop.runPending();
  EXPECT_FALSE(updater.availableVersion());
}

}  // namespace
}  // namespace mivora
