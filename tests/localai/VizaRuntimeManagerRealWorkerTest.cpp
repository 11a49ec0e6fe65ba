// The runtime manager over the real worker client, the bundle's worker script and a fixture
// model; time moves only with the manual loop.
#include <gtest/gtest.h>

#include <memory>

#include "core/localai/LocalAIPaths.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/ManualMainLoop.h"
#include "localai/VizaFixtureModel.h"
#include "platform/fake/FakeMachineConditions.h"
#include "platform/fake/FakeMemoryPressureSource.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

class EveryFolderInstalled final : public VizaModelInstallProvider {
 public:
  VizaModelResult<void> verifyInstalled(const VizaModelConfiguration&) const override {
    return {};
  }
};

class VizaRuntimeManagerRealWorker : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = std::make_unique<localaitest::VizaFixtureModel>(); }
  static void TearDownTestSuite() { fixture_.reset(); }
  void SetUp() override {
    if (!fixture_->hasNumpy()) GTEST_SKIP() << "needs python3-numpy for /usr/bin/python3";
    ASSERT_TRUE(fixture_->made()) << "the fixture tool failed";
    worker_ = std::make_shared<VizaWorker>(
        MivoraResources::bundle().url("viza_worker", "py").value(), fixture_->interpreter(),
        std::make_shared<VizaWorkerLog>(localai::workerLogFile()));
    pressure_ = std::make_shared<FakeMemoryPressureSource>();
    manager_ = VizaRuntimeManager::create(
        {.worker = worker_,
         .policyManager = std::make_shared<VizaRuntimePolicyManager>(
             RuntimePolicy::lowMemory8GB, std::make_shared<FakeMachineConditions>()),
         .modelInstaller = std::make_shared<EveryFolderInstalled>(),
         .memoryPressure = pressure_,
         .runAfter = [this](std::chrono::milliseconds delay, std::function<void()> task) {
           loop_.postAfter(delay, std::move(task));
         }});
  }
  void TearDown() override {
    if (worker_) worker_->terminate();
  }

  VizaModelConfiguration fixtureConfiguration() const {
    return VizaModelConfiguration("orvanta/viza-fixture", "1", QuantizationMode::int8,
                                  fixture_->model());
  }

  static inline std::unique_ptr<localaitest::VizaFixtureModel> fixture_;
  ManualMainLoop loop_;
  std::shared_ptr<VizaWorker> worker_;
  std::shared_ptr<FakeMemoryPressureSource> pressure_;
  std::shared_ptr<VizaRuntimeManager> manager_;
};

TEST_F(VizaRuntimeManagerRealWorker, theIdleUnloadStopsTheWorkerProcess) {
  ASSERT_TRUE(manager_->ensureModelReady(fixtureConfiguration()));
  const WorkerStatus loaded = worker_->status();
  EXPECT_TRUE(loaded.isModelLoaded);
  EXPECT_FALSE(loaded.isFallback);
  ASSERT_TRUE(worker_->processId());
  manager_->markActive();
  manager_->markIdle();
  loop_.advance(29s);
  EXPECT_TRUE(worker_->isRunning());
  loop_.advance(1s);  // the low-memory preset's 30 s
  EXPECT_EQ(manager_->currentState(), VizaModelState::unloaded);
  EXPECT_FALSE(worker_->isRunning());
  EXPECT_EQ(worker_->processId(), std::nullopt);
}

TEST_F(VizaRuntimeManagerRealWorker, aMemoryWarningStopsTheWorkerAndTheNextRequestLoadsAgain) {
  ASSERT_TRUE(manager_->ensureModelReady(fixtureConfiguration()));
  pressure_->send(MemoryPressureLevel::warning);
  loop_.runPending();
  EXPECT_FALSE(worker_->isRunning());
  EXPECT_EQ(manager_->currentMode(), DecisionEngineMode::deterministicOnly);
  pressure_->send(MemoryPressureLevel::normal);
  ASSERT_TRUE(manager_->ensureModelReady(fixtureConfiguration()));
  EXPECT_EQ(manager_->currentState(), VizaModelState::ready);
  EXPECT_TRUE(worker_->status().isModelLoaded);
}

}  // namespace
}  // namespace mivora
