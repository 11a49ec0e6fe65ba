#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/localai/LocalAIStatus.h"
#include "core/localai/ModelDownloadProgress.h"
#include "core/localai/ModelInstallStatus.h"
#include "core/localai/PythonEnvironmentProgress.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelError.h"

namespace mivora {

class MainLoop;

// The local-model install flow without its widgets, shared by the Search page's install view
// and the first-run window (each owns one; they act on the same installers, files and health
// state). It finds out whether Local AI can run here and is installed, installs or repairs the
// Python environment and the model files with progress, checks that the installed model
// starts, and turns every failure into one sentence. Main thread: every operation is called
// there and every phase change happens there; the installers and the check run on the
// background runner, their reports come back through the main loop. Made as a shared object,
// so work finishing after the view went away finds nothing to update.
class VizaModelInstallViewModel : public std::enable_shared_from_this<VizaModelInstallViewModel> {
 public:
  struct Phase {
    enum class Kind {
      installing,           // `download`: the latest report of the model download
      bootstrappingPython,  // `python`: the latest stage of the environment set-up
      working,              // `text`: the model folder's size ("45.2 MB")
      notWorking,           // `text`: the health check's reason
      failed,               // `text`: the message of `describe`
      checking,             // nothing known yet (only before the first refresh)
      unsupported,          // `PlatformSupport` says no
      notInstalled,         // the model or the Python environment is missing
      testing,              // the model is being loaded and verified
    };

    Kind kind = Kind::checking;
    std::optional<ModelDownloadProgress> download;
    std::optional<PythonEnvironmentProgress> python;
    std::string text;

    static Phase of(Kind kind) { return {.kind = kind}; }
    static Phase installing(ModelDownloadProgress progress) {
      return {.kind = Kind::installing, .download = std::move(progress)};
    }
    static Phase bootstrappingPython(PythonEnvironmentProgress progress) {
      return {.kind = Kind::bootstrappingPython, .python = progress};
    }
    static Phase working(std::string sizeText) {
      return {.kind = Kind::working, .text = std::move(sizeText)};
    }
    static Phase notWorking(std::string reason) {
      return {.kind = Kind::notWorking, .text = std::move(reason)};
    }
    static Phase failed(std::string message) {
      return {.kind = Kind::failed, .text = std::move(message)};
    }

    friend bool operator==(const Phase&, const Phase&) = default;
  };

  // What the flow drives. Blocking calls run on `background`; the installers take the
  // process's install lock themselves and end with `InstallCancelled` once `stop` is requested.
  struct Services {
    MainLoop* mainLoop = nullptr;
    std::function<void(std::function<void()>)> background;
    std::function<bool(const VizaModelConfiguration&)> isSupported;
    std::function<ModelInstallStatus(const VizaModelConfiguration&)> checkStatus;
    std::function<bool()> isPythonInstalled;
    // Unloads the model and stops the worker before its environment is rebuilt.
    std::function<void()> unloadModel;
    std::function<void(const PythonEnvironmentProgressHandler&, std::stop_token)> installPython;
    // A failure is the error's value, or thrown (a transfer, the file system, a cancel).
    std::function<VizaModelResult<ModelInstallStatus>(
        const VizaModelConfiguration&, const ModelDownloadProgressHandler&, std::stop_token)>
        downloadModel;
    // The health check's own check (`LocalAIHealth::loadAndVerify`), and a fresh shared one.
    std::function<LocalAIStatus()> loadAndVerify;
    std::function<void()> refreshHealth;
    // The preferred configuration, read at the moment of the action.
    std::function<VizaModelConfiguration()> preferred;
  };

  static std::shared_ptr<VizaModelInstallViewModel> make(Services services);

  const Phase& phase() const { return phase_; }
  // Told after every change of the phase (an equal phase changes nothing).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  // Settles the phase: unsupported, notInstalled, or testing and then the check. Leaves a
  // running install or check alone.
  void refresh(const VizaModelConfiguration& config);
  // Installs the environment when it is missing (or, with `reinstallRuntime`, always: the
  // "Fix" repair, which unloads the model first), then downloads the model files, then tests.
  // A run still going is asked to stop, and nothing it reports is shown any more.
  void run(const VizaModelConfiguration& config, bool reinstallRuntime);
  // Stops the running install; the phase becomes notInstalled, then as `refresh` settles it
  // (testing when everything was complete). Nothing of the stopped run is shown afterwards.
  void cancelInstall();
  // Whether a run is being followed (until it ends or is cancelled).
  bool isRunning() const { return runStop_.has_value(); }

  // The message of a failed run.
  static std::string describe(const VizaModelError& error);
  static std::string describe(const std::exception& error);
  // The Debian package a failure of the distribution's road says to install, if any.
  static std::optional<std::string> missingDebianPackage(std::string_view payload);

 private:
  explicit VizaModelInstallViewModel(Services services) : services_(std::move(services)) {}

  void setPhase(Phase phase);
  void test(std::string sizeText);
  // The run's end, on the main thread: the test, or the failure's message.
  void finishRun(std::uint64_t generation, std::function<void(VizaModelInstallViewModel&)> end);
  // Runs `apply` on the main thread while `generation` is still the latest and the model lives.
  void onMain(std::uint64_t generation,
              std::function<void(VizaModelInstallViewModel&)> apply) const;

  Services services_;
  Phase phase_;
  std::function<void()> onChange_;
  std::optional<std::stop_source> runStop_;  // the followed run's stop
  // Bumped by each run and each cancel: reports, failures and check results of an older one
  // are dropped.
  std::uint64_t generation_ = 0;
};

}  // namespace mivora
