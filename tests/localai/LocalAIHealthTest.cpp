#include "core/localai/LocalAIHealth.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ManualMainLoop.h"

namespace mivora {
namespace {

using State = LocalAIStatus::State;

// A health state over checks the test sets, whose background work waits until the test runs it.
class LocalAIHealthTest : public ::testing::Test {
 protected:
  std::shared_ptr<LocalAIHealth> make() {
    LocalAIHealth::Checks checks;
    checks.isEnabled = [this] { return enabled; };
    checks.isSupported = [this] { return supported; };
    checks.isInstalled = [this] { return installed; };
    checks.loadAndVerify = [this] {
      ++loads;
      return nextResult;
    };
    auto health = LocalAIHealth::make(
        loop, [this](std::function<void()> work) { background.push_back(std::move(work)); },
        std::move(checks));
    health->observe([this](const LocalAIStatus& status) { heard.push_back(status); });
    return health;
  }
  // Runs the background work in the order given, then the main loop.
  void finish(std::vector<std::size_t> order) {
    for (std::size_t index : order) background.at(index)();
    loop.runPending();
  }

  ManualMainLoop loop;
  std::vector<std::function<void()>> background;
  bool enabled = true;
  bool supported = true;
  bool installed = true;
  int loads = 0;
  LocalAIStatus nextResult = LocalAIStatus::of(State::working);
  std::vector<LocalAIStatus> heard;
};

TEST_F(LocalAIHealthTest, settlesWithoutACheckWhenOffUnsupportedOrNotInstalled) {
  struct Case {
    bool enabled, supported, installed;
    State expected;
  };
  for (const Case& c : {Case{false, true, true, State::off},
                        Case{true, false, true, State::unsupported},
                        Case{false, false, false, State::off},
                        Case{true, true, false, State::notInstalled}}) {
    enabled = c.enabled;
    supported = c.supported;
    installed = c.installed;
    auto health = make();
    EXPECT_EQ(health->status().state, State::checking);
    health->refresh();
    EXPECT_EQ(health->status().state, c.expected);
    EXPECT_TRUE(background.empty());
    EXPECT_EQ(loads, 0);
  }
}

TEST_F(LocalAIHealthTest, aCheckGoesThroughCheckingToItsResultOnTheMainThread) {
  auto health = make();
  health->setStatus(LocalAIStatus::of(State::off));
  health->refresh();
  EXPECT_EQ(health->status().state, State::checking);
  background.at(0)();
  EXPECT_EQ(health->status().state, State::checking);  // not yet back on the main thread
  loop.runPending();
  EXPECT_EQ(health->status().state, State::working);
  EXPECT_EQ(heard, (std::vector<LocalAIStatus>{LocalAIStatus::of(State::off),
                                               LocalAIStatus::of(State::checking),
                                               LocalAIStatus::of(State::working)}));
}

TEST_F(LocalAIHealthTest, ofTwoQuickRefreshesOnlyTheSecondWrites) {
  auto health = make();
  nextResult = LocalAIStatus::notWorking("first");
  health->refresh();
  nextResult = LocalAIStatus::of(State::working);
  health->refresh();
  heard.clear();
  // The second check ends first, then the first one's late result arrives.
  background.at(1)();
  loop.runPending();
  background.at(0)();
  loop.runPending();
  EXPECT_EQ(health->status().state, State::working);
  EXPECT_EQ(heard, std::vector<LocalAIStatus>{LocalAIStatus::of(State::working)});
  EXPECT_EQ(loads, 2);
}

TEST_F(LocalAIHealthTest, aRefreshThatSettlesAtOnceDropsTheRunningCheck) {
  auto health = make();
  health->refresh();
  enabled = false;
  health->refresh();
  finish({0});
  EXPECT_EQ(health->status().state, State::off);
}

TEST_F(LocalAIHealthTest, reportFailureTakesOnlyAWorkingStatus) {
  auto health = make();
  health->reportFailure("It stopped while searching.");  // checking
  EXPECT_EQ(health->status().state, State::checking);
  installed = false;
  health->refresh();
  health->reportFailure("It stopped while searching.");
  EXPECT_EQ(health->status().state, State::notInstalled);
  installed = true;
  health->refresh();
  finish({0});
  health->reportFailure(std::string(LocalAIHealth::kStoppedWhileSearching));
  EXPECT_EQ(health->status(), LocalAIStatus::notWorking("It stopped while searching."));
  EXPECT_TRUE(health->status().needsAttention());
}

TEST_F(LocalAIHealthTest, aCheckFinishingAfterTheHealthIsGoneWritesNothing) {
  auto health = make();
  health->refresh();
  health.reset();
  finish({0});
  SUCCEED();
}

TEST(LocalAIHealthDescribe, loadErrorsBecomeOneFixedSentence) {
  struct Case {
    std::optional<std::string_view> loadError;
    std::string_view sentence;
  };
  const std::vector<Case> cases = {
      {"No Module Named torch", "A component it needs is missing."},
      {"No module named 'numpy'", "A component it needs is missing."},
      {"gpu out of memory", "This computer's graphics couldn't run the model."},
      {"Metal device lost", "This computer's graphics couldn't run the model."},
      {"out of memory", "There wasn't enough memory to load the model."},
      {"safetensors: header length beyond the file", "Its model files are damaged."},
      {"missing weights model.safetensors", "Its model files are damaged."},
      {"config.json not found in /m", "Its model files are damaged."},
      {"Invalid repo id", "Its model files are damaged."},
      {"something else", "The model didn't start."},
      {"", "The model didn't start."},
      {std::nullopt, "The model didn't start."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalAIHealth::describe(c.loadError), c.sentence)
        << (c.loadError ? *c.loadError : "(none)");
  }
}

TEST(LocalAIHealthDescribe, failuresOfTheModelLoad) {
  EXPECT_EQ(LocalAIHealth::describeFailure(true, "anything"), "Its files are missing.");
  EXPECT_EQ(LocalAIHealth::describeFailure(false, "Local AI Runtime Is Not Installed"),
            "Its Python runtime is missing.");
  EXPECT_EQ(LocalAIHealth::describeFailure(false, "No module named 'numpy'"),
            "A component it needs is missing.");
  EXPECT_EQ(LocalAIHealth::describeFailure(false, "The worker timed out."),
            "The model didn't start.");
}

}  // namespace
}  // namespace mivora
