#include "core/localai/VizaRuntimeManager.h"

#include "core/localai/SearchProfiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/runtime/ManualMainLoop.h"
#include "localai/FakeVizaWorker.h"
#include "platform/fake/FakeMachineConditions.h"
#include "platform/fake/FakeMemoryPressureSource.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using localaitest::FakeVizaWorker;
using enum VizaModelState;

// Says installed for the configurations it was told, not installed for any other.
class FakeInstallProvider final : public VizaModelInstallProvider {
 public:
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const override {
    std::lock_guard lock(mutex_);
    if (!installed_.contains(config.identifier)) return VizaModelError::notInstalled(config);
    return {};
  }
  void install(const VizaModelConfiguration& config) {
    std::lock_guard lock(mutex_);
    installed_.insert(config.identifier);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> installed_;  // guarded by mutex_
};

// A 16 GiB machine on mains power: 90 s idle interval. Time moves only with the manual loop,
// which runs the manager's delayed work.
class VizaRuntimeManagerTest : public testing::Test {
 protected:
  VizaRuntimeManagerTest() {
    installer_->install(compact_);
    installer_->install(standard_);
    manager_ = VizaRuntimeManager::create(
        {.worker = worker_,
         .policyManager = std::make_shared<VizaRuntimePolicyManager>(conditions_),
         .modelInstaller = installer_,
         .memoryPressure = pressure_,
         .runAfter = [this](std::chrono::milliseconds delay, std::function<void()> task) {
           loop_.postAfter(delay, std::move(task));
         },
         .profiler = &profiler_});
  }

  void serveOneRequest() {
    ASSERT_TRUE(manager_->ensureModelReady(compact_));
    manager_->markActive();
    manager_->markIdle();
  }

  const VizaModelConfiguration compact_{"orvanta/compact", "1", QuantizationMode::int4, "/m/c"};
  const VizaModelConfiguration standard_{"orvanta/standard", "1", QuantizationMode::fp16, "/m/s"};
  ManualMainLoop loop_;
  SearchProfiler profiler_;
  const std::shared_ptr<FakeVizaWorker> worker_ = std::make_shared<FakeVizaWorker>();
  const std::shared_ptr<FakeMachineConditions> conditions_ =
      std::make_shared<FakeMachineConditions>();
  const std::shared_ptr<FakeInstallProvider> installer_ = std::make_shared<FakeInstallProvider>();
  const std::shared_ptr<FakeMemoryPressureSource> pressure_ =
      std::make_shared<FakeMemoryPressureSource>();
  std::shared_ptr<VizaRuntimeManager> manager_;
};

TEST_F(VizaRuntimeManagerTest, coldThenReadyThenActiveWithoutASecondLoad) {
  EXPECT_EQ(manager_->currentState(), cold);
  EXPECT_EQ(manager_->currentMode(), DecisionEngineMode::localAI);
  EXPECT_EQ(manager_->idleUnloadSeconds(), 90);
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  EXPECT_EQ(manager_->currentState(), ready);
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  EXPECT_EQ(manager_->currentState(), active);
  EXPECT_EQ(worker_->loads().size(), 1u);
  EXPECT_EQ(worker_->starts(), 1);
  manager_->markIdle();
  EXPECT_EQ(manager_->currentState(), idleWarm);
  manager_->markActive();
  EXPECT_EQ(manager_->currentState(), active);
}

// The debug panel's load figures come from the manager's own load and unload.
TEST_F(VizaRuntimeManagerTest, aLoadAndAnUnloadAreRecordedForTheDebugPanel) {
  EXPECT_EQ(profiler_.snapshot().memoryAfterLoadBytes, 0);
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  const SearchDiagnosticsSnapshot loaded = profiler_.snapshot();
  EXPECT_GE(loaded.modelLoadMs, 0.0);
  EXPECT_GT(loaded.memoryBeforeLoadBytes, 0) << "this process's resident memory";
  EXPECT_GT(loaded.memoryAfterLoadBytes, 0);
  EXPECT_EQ(loaded.peakMemoryBytes, loaded.memoryAfterLoadBytes);
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  EXPECT_EQ(profiler_.snapshot().memoryAfterLoadBytes, loaded.memoryAfterLoadBytes)
      << "a model already loaded is not loaded again";

  manager_->unload(/*immediate=*/true);
  EXPECT_GT(profiler_.snapshot().memoryAfterUnloadBytes, 0);
}

TEST_F(VizaRuntimeManagerTest, markIdleTwiceLeavesOneUnloadTimedFromTheSecond) {
  serveOneRequest();  // at 0 s
  loop_.advance(60s);
  manager_->markIdle();  // at 60 s: the unload due at 90 s is replaced by one at 150 s
  loop_.advance(89s);
  EXPECT_EQ(manager_->currentState(), idleWarm);
  EXPECT_EQ(worker_->terminations(), 0);
  loop_.advance(1s);
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_EQ(worker_->unloads(), 1);
  EXPECT_EQ(worker_->terminations(), 1);
  loop_.advance(600s);
  EXPECT_EQ(worker_->terminations(), 1);
}

TEST_F(VizaRuntimeManagerTest, aReadyModelIsArmedTooAndServingCancelsTheUnload) {
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  manager_->markIdle();
  EXPECT_EQ(manager_->currentState(), ready);
  loop_.advance(30s);
  manager_->markActive();
  loop_.advance(600s);
  EXPECT_EQ(manager_->currentState(), active);
  EXPECT_EQ(worker_->terminations(), 0);
  manager_->markIdle();
  loop_.advance(90s);
  EXPECT_EQ(manager_->currentState(), unloaded);
}

TEST_F(VizaRuntimeManagerTest, theIdleIntervalIsThePolicysAtEachMarkIdle) {
  serveOneRequest();
  conditions_->setThermalState(ThermalState::serious);
  manager_->markIdle();
  EXPECT_EQ(manager_->idleUnloadSeconds(), 15);
  loop_.advance(15s);
  EXPECT_EQ(manager_->currentState(), unloaded);
  conditions_->setThermalState(ThermalState::nominal);
  conditions_->setOnBatteryPower(true);
  serveOneRequest();
  EXPECT_EQ(manager_->idleUnloadSeconds(), 60);
}

TEST_F(VizaRuntimeManagerTest, memoryWarningUnloadsAndTurnsDeterministicUntilNormal) {
  int cacheClearings = 0;
  manager_->setCacheInvalidation([&] {
    EXPECT_EQ(worker_->terminations(), 1) << "the caches are emptied after the unload";
    ++cacheClearings;
  });
  serveOneRequest();
  pressure_->send(MemoryPressureLevel::warning);
  EXPECT_EQ(manager_->currentMode(), DecisionEngineMode::deterministicOnly);
  loop_.runPending();
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_EQ(cacheClearings, 1);

  pressure_->send(MemoryPressureLevel::normal);
  loop_.runPending();
  EXPECT_EQ(manager_->currentMode(), DecisionEngineMode::localAI);
  EXPECT_EQ(manager_->currentState(), unloaded) << "no reload until asked";
  EXPECT_EQ(worker_->loads().size(), 1u);
  loop_.advance(600s);
  EXPECT_EQ(worker_->terminations(), 1) << "the idle unload was cancelled by the warning";
}

TEST_F(VizaRuntimeManagerTest, criticalPressureWhileColdStillUnloadsOnce) {
  pressure_->send(MemoryPressureLevel::critical);
  loop_.runPending();
  EXPECT_EQ(manager_->currentMode(), DecisionEngineMode::deterministicOnly);
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_EQ(worker_->terminations(), 1);
}

TEST_F(VizaRuntimeManagerTest, missingFilesGiveTheInstallersErrorAndStartNoWorker) {
  const VizaModelConfiguration missing{"orvanta/missing", "1", QuantizationMode::int8, "/m/x"};
  const ModelReadyResult result = manager_->ensureModelReady(missing);
  ASSERT_NE(result.modelError(), nullptr);
  EXPECT_EQ(*result.modelError(), VizaModelError::notInstalled(missing));
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_EQ(worker_->startChecks(), 0);
  EXPECT_TRUE(worker_->loads().empty());
}

TEST_F(VizaRuntimeManagerTest, aWorkerFailureIsHandedBackUnchanged) {
  worker_->failStartsWith(VizaWorkerError::worker(VizaWorkerErrorCode::runtimeNotInstalled));
  const ModelReadyResult result = manager_->ensureModelReady(compact_);
  ASSERT_NE(result.workerError(), nullptr);
  EXPECT_TRUE(result.workerError()->is(VizaWorkerErrorCode::runtimeNotInstalled));
  EXPECT_EQ(result.description(), "Local AI runtime is not installed");
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_TRUE(worker_->loads().empty());
}

// A switch of model takes effect at the next request: the loaded one does not keep answering.
TEST_F(VizaRuntimeManagerTest, askingForAnotherConfigurationReplacesTheLoadedOne) {
  ASSERT_TRUE(manager_->ensureModelReady(standard_));
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  EXPECT_EQ(worker_->loads(), (std::vector{standard_, compact_}));
  EXPECT_EQ(worker_->unloads(), 1);
  EXPECT_EQ(worker_->terminations(), 0) << "the worker process stays";
  EXPECT_EQ(manager_->loadedConfiguration(), compact_);
  EXPECT_EQ(manager_->currentState(), ready);
  ASSERT_TRUE(manager_->ensureModelReady(compact_));
  EXPECT_EQ(worker_->loads().size(), 2u);
}

TEST_F(VizaRuntimeManagerTest, unloadIsTheSameWhetherImmediateOrNot) {
  serveOneRequest();
  manager_->unload(/*immediate=*/false);
  EXPECT_EQ(manager_->currentState(), unloaded);
  EXPECT_EQ(worker_->unloads(), 1);
  EXPECT_EQ(worker_->terminations(), 1);
  EXPECT_EQ(manager_->loadedConfiguration(), std::nullopt);
  loop_.advance(600s);
  EXPECT_EQ(worker_->terminations(), 1) << "the armed unload went with it";
}

TEST_F(VizaRuntimeManagerTest, aManagerGoneStopsListeningAndUnloadsNothingLater) {
  serveOneRequest();
  manager_.reset();
  EXPECT_EQ(pressure_->observerCount(), 0u);
  loop_.advance(600s);
  EXPECT_EQ(worker_->terminations(), 0);
}

TEST(VizaModelState, namesAsThePanelsShowThem) {
  EXPECT_EQ(toString(idleWarm), "idleWarm");
  EXPECT_EQ(toString(DecisionEngineMode::deterministicOnly), "deterministicOnly");
  EXPECT_EQ(enumFromString<DecisionEngineMode>("localAI"), DecisionEngineMode::localAI);
  EXPECT_EQ(enumFromString<DecisionEngineMode>("LocalAI"), std::nullopt);
}

}  // namespace
}  // namespace mivora
