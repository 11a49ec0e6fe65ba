#include "core/shell/settings/VizaModelInstallViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/localai/InstallCancelled.h"
#include "core/localai/VizaModelError.h"
#include "core/localai/VizaPythonEnvironmentError.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/runtime/ThreadPool.h"
#include "localai/FakeInterpreter.h"
#include "localai/TestInstallServices.h"
#include "shell/QueuedRunner.h"

namespace mivora {
namespace {

using Phase = VizaModelInstallViewModel::Phase;
using Kind = Phase::Kind;
using Progress = ModelDownloadProgress;
using Python = PythonEnvironmentProgress;
using State = LocalAIStatus::State;

// The flow over fake installers on the manual main loop: the installers report what the test
// scripts, and the background work waits until the test runs it.
class VizaModelInstallViewModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<VizaModelInstallViewModel> make() {
    VizaModelInstallViewModel::Services services;
    services.mainLoop = &loop;
    services.background = queue.runner();
    services.isSupported = [this](const VizaModelConfiguration&) { return supported; };
    services.checkStatus = [this](const VizaModelConfiguration& config) {
      return status(config, modelInstalled);
    };
    services.isPythonInstalled = [this] { return pythonInstalled; };
    services.unloadModel = [this] { ++unloads; };
    services.installPython = [this](const PythonEnvironmentProgressHandler& progress,
                                    std::stop_token stop) {
      stops.push_back(stop);
      for (Python stage : pythonStages) progress(stage);
      if (pythonFailure) std::rethrow_exception(pythonFailure);
      pythonInstalled = true;
    };
    services.downloadModel = [this](const VizaModelConfiguration& config,
                                    const ModelDownloadProgressHandler& progress,
                                    std::stop_token stop) {
      stops.push_back(stop);
      for (const Progress& report : downloadReports) {
        progress(report);
        if (duringDownload) duringDownload();
        if (stop.stop_requested()) {
          progress(Progress::downloading("model.safetensors", 2, 2, 4 << 20, 8 << 20));
          throw InstallCancelled();
        }
      }
      if (downloadError) return VizaModelResult<ModelInstallStatus>(*downloadError);
      modelInstalled = true;
      return VizaModelResult<ModelInstallStatus>(status(config, true));
    };
    services.loadAndVerify = [this] {
      ++checks;
      return checkResult;
    };
    services.refreshHealth = [this] { ++healthRefreshes; };
    services.preferred = [] { return VizaModelConfiguration::compact(); };
    auto model = VizaModelInstallViewModel::make(std::move(services));
    model->setOnChange([this, raw = model.get()] { phases.push_back(raw->phase()); });
    return model;
  }

  ModelInstallStatus status(const VizaModelConfiguration& config, bool installed) const {
    ModelInstallStatus result{.isInstalled = installed,
                              .diskSizeBytes = installed ? 45'200'000 : 0,
                              .localPath = config.localPath,
                              .config = config,
                              .offlineReady = installed};
    return result;
  }

  // Runs background work and the main loop until neither has anything left.
  void settle() {
    while (queue.runAll() + loop.runPending() > 0) {
    }
  }

  ManualMainLoop loop;
  shelltest::QueuedRunner queue;
  bool supported = true;
  bool modelInstalled = false;
  bool pythonInstalled = false;
  std::vector<Python> pythonStages = {Python::creatingVirtualEnvironment,
                                      Python::installingDependencies, Python::ready};
  std::vector<Progress> downloadReports = {
      Progress::starting(),
      Progress::downloading("config.json", 1, 2, 0, 600),
      Progress::downloading("config.json", 1, 2, 600, 600),
      Progress::verifying("config.json"),
      Progress::downloading("model.safetensors", 2, 2, 0, 8 << 20),
      Progress::downloading("model.safetensors", 2, 2, 8 << 20, 8 << 20),
      Progress::verifying("model.safetensors"),
      Progress::installed()};
  std::exception_ptr pythonFailure;
  std::optional<VizaModelError> downloadError;
  std::function<void()> duringDownload;
  LocalAIStatus checkResult = LocalAIStatus::of(State::working);
  std::vector<std::stop_token> stops;
  std::vector<Phase> phases;
  int unloads = 0;
  int checks = 0;
  int healthRefreshes = 0;
};

TEST_F(VizaModelInstallViewModelTest, aFirstInstallGoesFromPythonToTheModelToATestThatWorks) {
  auto model = make();
  EXPECT_EQ(model->phase().kind, Kind::checking);
  model->refresh(VizaModelConfiguration::compact());
  model->run(VizaModelConfiguration::compact(), /*reinstallRuntime=*/false);
  EXPECT_EQ(model->phase().kind, Kind::notInstalled);  // the first report changes it
  settle();

  std::vector<Phase> expected = {Phase::of(Kind::notInstalled),
                                 Phase::bootstrappingPython(Python::creatingVirtualEnvironment),
                                 Phase::bootstrappingPython(Python::installingDependencies),
                                 Phase::bootstrappingPython(Python::ready)};
  for (const Progress& report : downloadReports) expected.push_back(Phase::installing(report));
  expected.push_back(Phase::of(Kind::testing));
  expected.push_back(Phase::working("45.2 MB"));
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(unloads, 1);  // the worker stops before its environment is rebuilt
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(healthRefreshes, 1);
  EXPECT_FALSE(model->isRunning());
}

TEST_F(VizaModelInstallViewModelTest, aRunWithTheEnvironmentInPlaceGoesStraightToTheModel) {
  pythonInstalled = true;
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  settle();
  EXPECT_EQ(phases.front(), Phase::installing(Progress::starting()));
  EXPECT_EQ(unloads, 0);
  EXPECT_EQ(model->phase(), Phase::working("45.2 MB"));

  // "Fix" rebuilds the environment anyway.
  phases.clear();
  model->run(VizaModelConfiguration::compact(), /*reinstallRuntime=*/true);
  settle();
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(phases.front(), Phase::bootstrappingPython(Python::creatingVirtualEnvironment));
}

TEST_F(VizaModelInstallViewModelTest, refreshSettlesTheStateOfThisComputer) {
  struct Case {
    bool supported, model, python;
    std::vector<Phase> phases;
  };
  const std::vector<Case> cases = {
      {false, true, true, {Phase::of(Kind::unsupported)}},
      {true, true, false, {Phase::of(Kind::notInstalled)}},
      {true, false, true, {Phase::of(Kind::notInstalled)}},
      {true, true, true, {Phase::of(Kind::testing), Phase::working("45.2 MB")}},
  };
  for (const Case& c : cases) {
    supported = c.supported;
    modelInstalled = c.model;
    pythonInstalled = c.python;
    phases.clear();
    auto model = make();
    model->refresh(VizaModelConfiguration::compact());
    settle();
    EXPECT_EQ(phases, c.phases) << c.supported << c.model << c.python;
  }
}

TEST_F(VizaModelInstallViewModelTest, aCheckThatFailsGivesTheHealthReasonOrItsOwn) {
  modelInstalled = pythonInstalled = true;
  for (const auto& [result, phase] :
       {std::pair{LocalAIStatus::notWorking("Its model files are damaged."),
                  Phase::notWorking("Its model files are damaged.")},
        {LocalAIStatus::of(State::notInstalled), Phase::notWorking("The model didn't start.")}}) {
    checkResult = result;
    auto model = make();
    model->refresh(VizaModelConfiguration::compact());
    settle();
    EXPECT_EQ(model->phase(), phase);
  }
}

TEST_F(VizaModelInstallViewModelTest, aRefreshLeavesARunningInstallAlone) {
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  duringDownload = [&] {
    loop.runPending();
    modelInstalled = pythonInstalled = true;
    model->refresh(VizaModelConfiguration::standard());
    duringDownload = nullptr;
  };
  settle();
  EXPECT_EQ(checks, 1);  // only the run's own test
  EXPECT_EQ(model->phase(), Phase::working("45.2 MB"));
}

TEST_F(VizaModelInstallViewModelTest, cancelDuringADownloadShowsNotInstalledAndNothingLater) {
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  duringDownload = [&] {
    loop.runPending();
    if (model->phase().kind != Kind::installing) return;
    model->cancelInstall();
    EXPECT_EQ(model->phase().kind, Kind::notInstalled);
    phases.clear();
  };
  settle();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_TRUE(stops.back().stop_requested());  // the run was asked to stop its transfer
  EXPECT_EQ(model->phase().kind, Kind::notInstalled);
  EXPECT_TRUE(phases.empty());  // neither the late report nor the cancelled failure shows
  EXPECT_FALSE(model->isRunning());
}

TEST_F(VizaModelInstallViewModelTest, cancelWhenEverythingWasCompleteTestsAgain) {
  pythonInstalled = true;
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  duringDownload = [&] {
    loop.runPending();
    modelInstalled = true;  // say another window's run had finished it meanwhile
    model->cancelInstall();
    EXPECT_EQ(model->phase().kind, Kind::testing);
    duringDownload = nullptr;
  };
  settle();
  EXPECT_EQ(model->phase(), Phase::working("45.2 MB"));
}

TEST_F(VizaModelInstallViewModelTest, downloadPressedTwiceFollowsOnlyTheSecondRun) {
  pythonInstalled = true;
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  model->run(VizaModelConfiguration::compact(), false);
  queue.runAll();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_TRUE(stops[0].stop_requested());
  EXPECT_FALSE(stops[1].stop_requested());
  loop.runPending();
  settle();
  // Each report shows once: the first run's were dropped.
  EXPECT_EQ(std::count(phases.begin(), phases.end(), Phase::installing(Progress::starting())), 1);
  EXPECT_EQ(model->phase(), Phase::working("45.2 MB"));
  EXPECT_EQ(checks, 1);
}

TEST_F(VizaModelInstallViewModelTest, aFailedRunShowsItsMessage) {
  downloadError = VizaModelError::checksumMismatch("weights.bin");
  pythonInstalled = true;
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  settle();
  EXPECT_EQ(model->phase(),
            Phase::failed("Download of weights.bin failed verification. Nothing was installed "
                          "\u2014 try again."));
  EXPECT_FALSE(model->isRunning());
}

TEST(VizaModelInstallDescribe, everyFailureHasOneMessage) {
  using PythonKind = VizaPythonEnvironmentError::Kind;
  struct Case {
    std::exception_ptr error;
    std::string message;
  };
  EXPECT_EQ(VizaModelInstallViewModel::describe(VizaModelError::checksumMismatch("model.safetensors")),
            "Download of model.safetensors failed verification. Nothing was installed \u2014 try "
            "again.");
  for (const VizaModelError& error :
       {VizaModelError::manifestUnavailable(), VizaModelError::manifestMalformed("no \"models\"")}) {
    EXPECT_EQ(VizaModelInstallViewModel::describe(error),
              "Couldn't read the model manifest bundled with the app.");
  }
  const VizaModelError missing = VizaModelError::notInstalled(VizaModelConfiguration::compact());
  EXPECT_EQ(VizaModelInstallViewModel::describe(missing), missing.description());
  const std::vector<Case> cases = {
      {std::make_exception_ptr(
           VizaPythonEnvironmentError(PythonKind::runtimeDownloadFailed, "timed out")),
       "Couldn't download Local AI's runtime. Check your internet connection, then try again."},
      {std::make_exception_ptr(
           VizaPythonEnvironmentError(PythonKind::venvCreationFailed, "Error: no space")),
       "Couldn't set up Local AI's components. Check your internet connection, then try again."},
      {std::make_exception_ptr(VizaPythonEnvironmentError(
           PythonKind::dependencyInstallFailed, "ERROR: Could not find a version")),
       "Couldn't set up Local AI's components. Check your internet connection, then try again."},
      {std::make_exception_ptr(VizaPythonEnvironmentError(PythonKind::runtimeChecksumMismatch, "")),
       "The Local AI runtime download failed verification. Nothing was installed \u2014 try "
       "again."},
      // The distribution's road: the payload names the package to install.
      {std::make_exception_ptr(VizaPythonEnvironmentError(
           PythonKind::runtimeDownloadFailed,
           "/usr/bin/python3 is missing. Install the Debian package python3.")),
       "Couldn't set up Local AI's runtime. Install the Debian package python3, then try "
       "again."},
      {std::make_exception_ptr(VizaPythonEnvironmentError(
           PythonKind::venvCreationFailed,
           "The virtual environment was not created. Install the Debian package python3-venv.")),
       "Couldn't set up Local AI's components. Install the Debian package python3-venv, then "
       "try again."},
      {std::make_exception_ptr(VizaPythonEnvironmentError(
           PythonKind::dependencyInstallFailed,
           "No module named 'numpy'. Install the Debian package python3-numpy.")),
       "Couldn't set up Local AI's components. Install the Debian package python3-numpy, then "
       "try again."},
      {std::make_exception_ptr(std::runtime_error("Could not resolve host: example.org")),
       "Could not resolve host: example.org"},
  };
  for (const Case& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      EXPECT_EQ(VizaModelInstallViewModel::describe(error), c.message) << error.what();
    }
  }
}


// The flow over the real Python environment installer (the distribution's road) on the pool,
// with the model download faked: the environment is built for real, once, without
// bootstrapping a pip of its own (quickEnvironmentInterpreterScript).
class VizaModelInstallWithPythonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mivora-install-flow-XXXXXX").string();
    root = mkdtemp(pattern.data());
    PythonRuntime runtime = PythonRuntime::pinned();
    runtime.systemInterpreter =
        localaitest::writeQuickEnvironmentInterpreter(root / "bin/python3").string();
    python = std::make_shared<VizaPythonEnvironmentInstaller>(
        localaitest::testInstallServices(), root / "pyenv", root / "runtime", runtime);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::shared_ptr<VizaModelInstallViewModel> make() {
    VizaModelInstallViewModel::Services services;
    services.mainLoop = &loop;
    services.background = [](std::function<void()> work) {
      ThreadPool::shared().submit(std::move(work));
    };
    services.isSupported = [](const VizaModelConfiguration&) { return true; };
    services.checkStatus = [](const VizaModelConfiguration& config) {
      return ModelInstallStatus{.localPath = config.localPath, .config = config};
    };
    services.isPythonInstalled = [this] { return python->isInstalled(); };
    services.unloadModel = [] {};
    services.installPython = [this](const PythonEnvironmentProgressHandler& progress,
                                    std::stop_token stop) { python->install(progress, stop); };
    services.downloadModel = [this](const VizaModelConfiguration& config,
                                    const ModelDownloadProgressHandler& progress,
                                    std::stop_token) {
      ++downloads;
      progress(ModelDownloadProgress::starting());
      progress(ModelDownloadProgress::installed());
      return VizaModelResult<ModelInstallStatus>(ModelInstallStatus{.isInstalled = true,
                                                                    .diskSizeBytes = 1200,
                                                                    .localPath = config.localPath,
                                                                    .config = config,
                                                                    .offlineReady = true});
    };
    services.loadAndVerify = [] { return LocalAIStatus::of(State::working); };
    services.refreshHealth = [] {};
    services.preferred = [] { return VizaModelConfiguration::compact(); };
    auto model = VizaModelInstallViewModel::make(std::move(services));
    model->setOnChange([this, raw = model.get()] { phases.push_back(raw->phase()); });
    return model;
  }

  // Follows the main loop until the run has settled (the environment takes a few seconds, and
  // minutes on a loaded machine: it makes a real virtual environment).
  void waitUntilSettled(const VizaModelInstallViewModel& model) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    while (std::chrono::steady_clock::now() < giveUp) {
      loop.runPending();
      const Kind kind = model.phase().kind;
      if (kind == Kind::working || kind == Kind::failed || kind == Kind::notWorking) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::filesystem::path root;
  std::shared_ptr<VizaPythonEnvironmentInstaller> python;
  ManualMainLoop loop;
  std::vector<Phase> phases;
  std::atomic<int> downloads = 0;
};

TEST_F(VizaModelInstallWithPythonTest, theDistributionsRoadStartsAtTheEnvironment) {
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  waitUntilSettled(*model);
  EXPECT_EQ(phases, (std::vector<Phase>{
                        Phase::bootstrappingPython(Python::creatingVirtualEnvironment),
                        Phase::bootstrappingPython(Python::installingDependencies),
                        Phase::bootstrappingPython(Python::ready),
                        Phase::installing(Progress::starting()),
                        Phase::installing(Progress::installed()),
                        Phase::of(Kind::testing),
                        Phase::working("1.2 kB"),
                    }));
  EXPECT_TRUE(python->isInstalled());
}

TEST_F(VizaModelInstallWithPythonTest, downloadPressedTwiceBuildsOneEnvironmentWithOneMarker) {
  auto model = make();
  model->run(VizaModelConfiguration::compact(), false);
  model->run(VizaModelConfiguration::compact(), false);
  waitUntilSettled(*model);
  EXPECT_EQ(model->phase(), Phase::working("1.2 kB"));
  EXPECT_EQ(downloads, 1);  // the first run stopped before its download
  EXPECT_TRUE(python->isInstalled());
  int markers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() == VizaPythonEnvironmentInstaller::kMarkerName) ++markers;
  }
  EXPECT_EQ(markers, 1);
  // Each stage of the environment shows once: nothing of the stopped run came through.
  EXPECT_EQ(std::count(phases.begin(), phases.end(),
                       Phase::bootstrappingPython(Python::creatingVirtualEnvironment)),
            1);
}

}  // namespace
}  // namespace mivora
