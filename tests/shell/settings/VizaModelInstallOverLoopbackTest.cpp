// The install flow over the real installers, worker, runtime manager and health state, fetching
// a runtime archive and a fixture model from a loopback server: the archive road, end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/files/FileSizeText.h"
#include "core/localai/PlatformSupport.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"
#include "localai/LoopbackLocalAI.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using localaitest::LoopbackLocalAI;
using Phase = VizaModelInstallViewModel::Phase;
using Kind = Phase::Kind;
using Progress = ModelDownloadProgress;
using Python = PythonEnvironmentProgress;
using State = LocalAIStatus::State;

class VizaModelInstallOverLoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!LoopbackLocalAI::systemPythonCanServe(/*quickEnvironments=*/true)) {
      GTEST_SKIP() << "needs python3-venv, python3-numpy and python3-pip for /usr/bin/python3";
    }
    if (!PlatformSupport::isSupportedMachine(PlatformSupport::machine())) {
      GTEST_SKIP() << "Local AI does not run on " << PlatformSupport::machine();
    }
    local = std::make_unique<LoopbackLocalAI>(
        LoopbackLocalAI::Options{.root = scratch.path(),
                                 .fixtureTool = MIVORA_VIZA_FIXTURE_TOOL,
                                 .quickEnvironments = true});
  }

  std::shared_ptr<VizaModelInstallViewModel> make() {
    auto model = VizaModelInstallViewModel::make(local->flowServices(
        loop, [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); }));
    model->setOnChange([this, raw = model.get()] { phases.push_back(raw->phase()); });
    return model;
  }

  // Follows the main loop until `done` holds (the environment and the worker take seconds).
  bool followUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < giveUp) {
      loop.runPending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Each file below 1 MiB: its start, its end and its check, with no running report between.
  std::vector<Phase> modelPhases() const {
    std::vector<Phase> expected = {Phase::installing(Progress::starting())};
    const auto& files = local->modelFiles();
    const int count = static_cast<int>(files.size());
    for (int index = 0; index < count; ++index) {
      const auto& [path, size] = files[index];
      expected.push_back(Phase::installing(Progress::downloading(path, index + 1, count, 0, size)));
      expected.push_back(
          Phase::installing(Progress::downloading(path, index + 1, count, size, size)));
      expected.push_back(Phase::installing(Progress::verifying(path)));
    }
    expected.push_back(Phase::installing(Progress::installed()));
    return expected;
  }

  storetest::ScratchFolder scratch;
  ManualMainLoop loop;
  std::unique_ptr<LoopbackLocalAI> local;
  std::vector<Phase> phases;
};

TEST_F(VizaModelInstallOverLoopbackTest, theArchiveRoadFetchesSetsUpTestsAndEndsWorking) {
  auto model = make();
  model->refresh(local->config());
  model->run(local->config(), /*reinstallRuntime=*/false);
  ASSERT_TRUE(
      followUntil([&] { return !model->isRunning() && model->phase().kind != Kind::testing; }));

  std::vector<Phase> expected = {Phase::of(Kind::notInstalled),
                                 Phase::bootstrappingPython(Python::downloadingRuntime),
                                 Phase::bootstrappingPython(Python::creatingVirtualEnvironment),
                                 Phase::bootstrappingPython(Python::installingDependencies),
                                 Phase::bootstrappingPython(Python::ready)};
  for (Phase phase : modelPhases()) expected.push_back(std::move(phase));
  expected.push_back(Phase::of(Kind::testing));
  expected.push_back(Phase::working(fileSizeText(local->modelBytes())));
  EXPECT_EQ(phases, expected);
  ASSERT_EQ(local->modelFiles().size(), 4u);
  EXPECT_EQ(VizaModelInstaller::calculateDirectorySize(local->config().localPath),
            local->modelBytes());

  // The flow's test refreshed the health state (its own check may already have ended on a
  // loaded machine), and that check finds the model working.
  const State afterTheFlow = local->health().status().state;
  EXPECT_TRUE(afterTheFlow == State::checking || afterTheFlow == State::working)
      << "the health state was not refreshed";
  ASSERT_TRUE(followUntil([&] { return local->health().status().state != State::checking; }));
  EXPECT_EQ(local->health().status(), LocalAIStatus::of(State::working));

  // The runtime once, then each model file once.
  std::vector<std::string> requests = {"/runtime/cpython-test.tar.gz"};
  for (const auto& file : local->modelFiles()) requests.push_back("/models/" + file.path);
  EXPECT_EQ(local->server().requests(), requests);

  // A second window's refresh finds everything in place and tests it without a download.
  phases.clear();
  auto other = make();
  other->refresh(local->config());
  ASSERT_TRUE(followUntil([&] { return other->phase().kind != Kind::testing; }));
  EXPECT_EQ(phases, (std::vector{Phase::of(Kind::testing),
                                 Phase::working(fileSizeText(local->modelBytes()))}));
  EXPECT_EQ(local->server().requests().size(), requests.size());
  ASSERT_TRUE(followUntil([&] { return local->health().status().state != State::checking; }));
  EXPECT_EQ(local->health().status(), LocalAIStatus::of(State::working));
}

TEST_F(VizaModelInstallOverLoopbackTest, cancelDuringAStalledDownloadStopsItAndTheNextRunInstalls) {
  local->serveModelFile("model.safetensors", {.stallAfter = 64 * 1024});
  auto model = make();
  model->run(local->config(), /*reinstallRuntime=*/false);
  const auto& weights = local->modelFiles().at(1);  // after config.json
  ASSERT_EQ(weights.path, "model.safetensors");
  const auto stalled =
      Phase::installing(Progress::downloading(weights.path, 2, 4, 0, weights.sizeBytes));
  ASSERT_TRUE(followUntil([&] { return model->phase() == stalled; }));

  model->cancelInstall();
  EXPECT_EQ(model->phase(), Phase::of(Kind::notInstalled));  // the environment is in place
  EXPECT_FALSE(model->isRunning());

  // The next run waits for the stopped one to let go, and nothing of the stopped one shows.
  phases.clear();
  local->serveModelFile("model.safetensors");
  model->run(local->config(), /*reinstallRuntime=*/false);
  ASSERT_TRUE(
      followUntil([&] { return !model->isRunning() && model->phase().kind != Kind::testing; }));
  std::vector<Phase> expected = modelPhases();
  expected.push_back(Phase::of(Kind::testing));
  expected.push_back(Phase::working(fileSizeText(local->modelBytes())));
  EXPECT_EQ(phases, expected);
  ASSERT_TRUE(followUntil([&] { return local->health().status().state != State::checking; }));
  EXPECT_EQ(local->health().status(), LocalAIStatus::of(State::working));
}

}  // namespace
}  // namespace mivora
