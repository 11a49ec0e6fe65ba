// The runtime manager over the real worker client, the bundle's worker script and a fixture
// model; time moves only with the manual loop.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/localai/LocalAIHealth.h"
#include "core/localai/LocalAIPaths.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorker.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/ManualMainLoop.h"
#include "localai/VizaFixtureModel.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeMachineConditions.h"
#include "platform/fake/FakeMemoryPressureSource.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "shell/LocalAIRerankChain.h"
#include "shell/ShellTestCandidates.h"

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
        std::make_shared<VizaWorkerLog>(logFile()), VizaWorker::Limits{},
        std::make_shared<PipeWorkerLauncher>());
    pressure_ = std::make_shared<FakeMemoryPressureSource>();
    manager_ = VizaRuntimeManager::create(
        {.worker = worker_,
         .policyManager = std::make_shared<VizaRuntimePolicyManager>(
             RuntimePolicy::lowMemory8GB, std::make_shared<FakeMachineConditions>()),
         .modelInstaller = std::make_shared<EveryFolderInstalled>(),
         .memoryPressure = pressure_,
         .runAfter = [this](std::chrono::milliseconds delay, std::function<void()> task) {
           loop_.postAfter(delay, std::move(task));
         },
         .now = [this] { return now_; }});
  }
  void TearDown() override {
    if (worker_) worker_->terminate();
  }

  VizaModelConfiguration fixtureConfiguration() const {
    return VizaModelConfiguration("orvanta/viza-fixture", "1", QuantizationMode::int8,
                                  fixture_->model());
  }

  // Kills the worker process as a crash would and waits until it has ended.
  void killWorker() {
    const auto pid = worker_->processId();
    ASSERT_TRUE(pid);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    ASSERT_GE(ended, 0);
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    pollfd watched{.fd = ended, .events = POLLIN};
    ::poll(&watched, 1, -1);
    ::close(ended);
  }

  // A log of each test's own.
  static std::filesystem::path logFile() {
    return localai::workerLogFile().parent_path() /
           (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
  }
  static std::string workerLog() {
    std::ostringstream text;
    text << std::ifstream(logFile()).rdbuf();
    return text.str();
  }

  static inline std::unique_ptr<localaitest::VizaFixtureModel> fixture_;
  std::chrono::steady_clock::time_point now_{};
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

TEST_F(VizaRuntimeManagerRealWorker, aKilledWorkerIsLoggedAndTheNextRequestLoadsItsModelAgain) {
  ASSERT_TRUE(manager_->ensureModelReady(fixtureConfiguration()));
  manager_->markActive();
  manager_->markIdle();
  const auto first = worker_->processId();
  killWorker();

  ASSERT_TRUE(manager_->ensureModelReady(fixtureConfiguration()));
  EXPECT_EQ(manager_->currentState(), VizaModelState::ready) << "loaded again, not taken as held";
  const WorkerStatus status = worker_->status();
  EXPECT_TRUE(status.isModelLoaded);
  EXPECT_FALSE(status.isFallback);
  EXPECT_NE(worker_->processId(), first);
  EXPECT_NE(workerLog().find("viza worker ended: killed by signal 9; its model is gone"),
            std::string::npos)
      << workerLog();
}

TEST_F(VizaRuntimeManagerRealWorker, aModelIsLoadedAgainOnceAMinuteAndNoMoreAfterThreeLosses) {
  const auto config = fixtureConfiguration();
  ASSERT_TRUE(manager_->ensureModelReady(config));
  killWorker();
  ASSERT_TRUE(manager_->ensureModelReady(config));  // the first loss: loaded again
  killWorker();
  const ModelReadyResult tooSoon = manager_->ensureModelReady(config);
  ASSERT_FALSE(tooSoon);
  EXPECT_EQ(*tooSoon.workerError(), VizaWorkerError::modelNotReloaded(false));
  EXPECT_EQ(manager_->currentState(), VizaModelState::unloaded);
  EXPECT_FALSE(worker_->isRunning()) << "nothing was started";
  EXPECT_EQ(LocalAIHealth::loadAndVerify(*manager_, *worker_, config),
            LocalAIStatus::of(LocalAIStatus::State::working))
      << "a reload not yet due is a wait, not a failure";

  now_ += VizaRuntimeManager::kReloadInterval;
  ASSERT_TRUE(manager_->ensureModelReady(config));  // the second loss, a minute later
  killWorker();
  now_ += VizaRuntimeManager::kReloadInterval;
  const ModelReadyResult gaveUp = manager_->ensureModelReady(config);  // the third
  ASSERT_FALSE(gaveUp);
  EXPECT_EQ(*gaveUp.workerError(), VizaWorkerError::modelNotReloaded(true));
  now_ += 10 * VizaRuntimeManager::kReloadInterval;
  EXPECT_EQ(LocalAIHealth::loadAndVerify(*manager_, *worker_, config),
            LocalAIStatus::notWorking("The model didn't start."));

  manager_->unload();  // as the install flow does before it mends the installation
  ASSERT_TRUE(manager_->ensureModelReady(config));
  EXPECT_TRUE(worker_->status().isModelLoaded);
}

TEST_F(VizaRuntimeManagerRealWorker, aModelThatServedARequestHasItsLossesForgiven) {
  const auto config = fixtureConfiguration();
  ASSERT_TRUE(manager_->ensureModelReady(config));
  for (int loss = 0; loss < VizaRuntimeManager::kMaxFailuresInARow + 1; ++loss) {
    killWorker();
    now_ += VizaRuntimeManager::kReloadInterval;
    ASSERT_TRUE(manager_->ensureModelReady(config)) << "loss " << loss;
    manager_->markServed();
  }
}

// The launcher's rerank over this worker: the preferred model's folder is the fixture model.
TEST_F(VizaRuntimeManagerRealWorker, aWorkerKilledTwiceWithinAMinuteIsBackAtTheFirstSearchAfterIt) {
  auto settings = settingsWith();
  settings->setVizaAssistanceEnabled(true);
  const std::filesystem::path preferred = VizaModelConfiguration::preferred(*settings).localPath;
  std::filesystem::create_directories(preferred.parent_path());
  std::filesystem::remove(preferred);  // left by an earlier run of this test in this process
  std::filesystem::create_directory_symlink(fixture_->model(), preferred);
  shelltest::LocalAIRerankChain chain(loop_, worker_, manager_, settings);
  const std::vector<SearchCandidate> files = {shelltest::file("/home/ana/report.txt", 0.5),
                                              shelltest::file("/home/ana/notes.txt", 0.4)};
  const std::string ranked = "2 results \u00B7 ranked by Local AI";

  const LocalAIStatus checked = chain.check();
  ASSERT_EQ(checked.state, LocalAIStatus::State::working) << checked.reason;
  EXPECT_EQ(chain.search("report", files), ranked);
  killWorker();
  now_ += 5s;
  EXPECT_EQ(chain.search("report n", files), ranked) << "the first loss: loaded again at once";
  const auto second = worker_->processId();
  now_ += 10s;
  killWorker();
  now_ += 10s;
  EXPECT_EQ(chain.search("report no", files), "2 results") << "the reload is not due yet";
  EXPECT_EQ(chain.status().state, LocalAIStatus::State::working) << chain.status().reason;
  EXPECT_FALSE(worker_->isRunning());

  now_ += 150s;
  EXPECT_EQ(chain.search("report not", files), ranked);
  EXPECT_TRUE(worker_->isRunning());
  EXPECT_NE(worker_->processId(), second);
  std::filesystem::remove(preferred);
}

}  // namespace
}  // namespace mivora
