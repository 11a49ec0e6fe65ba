#include "core/shell/settings/VizaModelInstallViewModel.h"

#include <utility>

#include "core/files/FileSizeText.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/VizaPythonEnvironmentError.h"
#include "core/runtime/MainLoop.h"

namespace mivora {
namespace {

using Kind = VizaModelInstallViewModel::Phase::Kind;

constexpr std::string_view kManifestUnreadable =
    "Couldn't read the model manifest bundled with the app.";
constexpr std::string_view kRuntimeDownloadFailed =
    "Couldn't download Local AI's runtime. Check your internet connection, then try again.";
constexpr std::string_view kComponentsFailed =
    "Couldn't set up Local AI's components. Check your internet connection, then try again.";
constexpr std::string_view kRuntimeVerificationFailed =
    "The Local AI runtime download failed verification. Nothing was installed \u2014 try again.";

std::string sizeText(const ModelInstallStatus& status) {
  return fileSizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(status.diskSizeBytes, 0)));
}

// The Python set-up failed on the distribution's road because a package is missing: say
// which one to install instead of blaming the connection.
std::string installPackageMessage(std::string_view what, const std::string& package) {
  return "Couldn't set up Local AI's " + std::string(what) + ". Install the Debian package " +
         package + ", then try again.";
}

std::string describePythonFailure(const VizaPythonEnvironmentError& error) {
  using PythonKind = VizaPythonEnvironmentError::Kind;
  const auto package = VizaModelInstallViewModel::missingDebianPackage(error.payload());
  switch (error.kind()) {
    case PythonKind::runtimeDownloadFailed:
      if (package) return installPackageMessage("runtime", *package);
      return std::string(kRuntimeDownloadFailed);
    case PythonKind::venvCreationFailed:
    case PythonKind::dependencyInstallFailed:
      if (package) return installPackageMessage("components", *package);
      return std::string(kComponentsFailed);
    case PythonKind::runtimeChecksumMismatch:
      return std::string(kRuntimeVerificationFailed);
  }
  return error.what();
}

}  // namespace

std::shared_ptr<VizaModelInstallViewModel> VizaModelInstallViewModel::make(Services services) {
  return std::shared_ptr<VizaModelInstallViewModel>(
      new VizaModelInstallViewModel(std::move(services)));
}

void VizaModelInstallViewModel::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = std::move(phase);
  if (onChange_) onChange_();
}

void VizaModelInstallViewModel::onMain(
    std::uint64_t generation, std::function<void(VizaModelInstallViewModel&)> apply) const {
  std::weak_ptr<const VizaModelInstallViewModel> weak = weak_from_this();
  services_.mainLoop->post([weak, generation, apply = std::move(apply)] {
    const auto model = std::const_pointer_cast<VizaModelInstallViewModel>(weak.lock());
    if (model && model->generation_ == generation) apply(*model);
  });
}

void VizaModelInstallViewModel::refresh(const VizaModelConfiguration& config) {
  if (phase_.kind == Kind::installing || phase_.kind == Kind::bootstrappingPython ||
      phase_.kind == Kind::testing) {
    return;
  }
  if (!services_.isSupported(config)) {
    setPhase(Phase::of(Kind::unsupported));
    return;
  }
  const ModelInstallStatus status = services_.checkStatus(config);
  if (status.offlineReady && services_.isPythonInstalled()) {
    test(sizeText(status));
    return;
  }
  setPhase(Phase::of(Kind::notInstalled));
}

void VizaModelInstallViewModel::test(std::string sizeText) {
  setPhase(Phase::of(Kind::testing));
  const std::uint64_t generation = generation_;
  services_.background([self = shared_from_this(), generation, sizeText = std::move(sizeText)] {
    LocalAIStatus result = self->services_.loadAndVerify();
    self->onMain(generation, [result = std::move(result), sizeText](VizaModelInstallViewModel& model) {
      if (result.state == LocalAIStatus::State::working) {
        model.setPhase(Phase::working(sizeText));
      } else if (result.state == LocalAIStatus::State::notWorking && !result.reason.empty()) {
        model.setPhase(Phase::notWorking(result.reason));
      } else {
        model.setPhase(Phase::notWorking(std::string(LocalAIHealth::kDidNotStart)));
      }
      model.services_.refreshHealth();
    });
  });
}

void VizaModelInstallViewModel::run(const VizaModelConfiguration& config, bool reinstallRuntime) {
  if (runStop_) runStop_->request_stop();
  runStop_.emplace();
  const std::uint64_t generation = ++generation_;
  const std::stop_token stop = runStop_->get_token();
  services_.background([self = shared_from_this(), generation, stop, config, reinstallRuntime] {
    const Services& services = self->services_;
    try {
      if (reinstallRuntime || !services.isPythonInstalled()) {
        services.unloadModel();
        services.installPython(
            [self, generation](PythonEnvironmentProgress progress) {
              self->onMain(generation, [progress](VizaModelInstallViewModel& model) {
                model.setPhase(Phase::bootstrappingPython(progress));
              });
            },
            stop);
      }
      const VizaModelResult<ModelInstallStatus> installed = services.downloadModel(
          config,
          [self, generation](const ModelDownloadProgress& progress) {
            self->onMain(generation, [progress](VizaModelInstallViewModel& model) {
              model.setPhase(Phase::installing(progress));
            });
          },
          stop);
      if (!installed) {
        self->finishRun(generation, [message = describe(installed.error())](auto& model) {
          model.setPhase(Phase::failed(message));
        });
        return;
      }
      self->finishRun(generation, [size = sizeText(installed.value())](auto& model) {
        model.test(size);
      });
    } catch (const std::exception& error) {
      self->finishRun(generation, [message = describe(error)](auto& model) {
        model.setPhase(Phase::failed(message));
      });
    }
  });
}

void VizaModelInstallViewModel::finishRun(std::uint64_t generation,
                                          std::function<void(VizaModelInstallViewModel&)> end) {
  onMain(generation, [end = std::move(end)](VizaModelInstallViewModel& model) {
    model.runStop_.reset();
    end(model);
  });
}

void VizaModelInstallViewModel::cancelInstall() {
  if (runStop_) runStop_->request_stop();
  runStop_.reset();
  ++generation_;
  setPhase(Phase::of(Kind::notInstalled));
  refresh(services_.preferred());
}

std::string VizaModelInstallViewModel::describe(const VizaModelError& error) {
  switch (error.kind) {
    case VizaModelError::Kind::checksumMismatch:
      return "Download of " + error.file +
             " failed verification. Nothing was installed \u2014 try again.";
    case VizaModelError::Kind::manifestUnavailable:
    case VizaModelError::Kind::manifestUnreadable:
    case VizaModelError::Kind::manifestMalformed:
      return std::string(kManifestUnreadable);
    case VizaModelError::Kind::transferFailed:
      return "Couldn't download " + error.file + ": " + error.detail;
    case VizaModelError::Kind::fileSystemFailed:
      return "Couldn't write the model files: " + error.detail;
    case VizaModelError::Kind::cancelled:
    case VizaModelError::Kind::notInstalled:
      break;
  }
  return error.description();
}

std::string VizaModelInstallViewModel::describe(const std::exception& error) {
  if (const auto* python = dynamic_cast<const VizaPythonEnvironmentError*>(&error)) {
    return describePythonFailure(*python);
  }
  return error.what();
}

std::optional<std::string> VizaModelInstallViewModel::missingDebianPackage(
    std::string_view payload) {
  constexpr std::string_view kLead = "Install the Debian package ";
  const std::size_t at = payload.find(kLead);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = payload.substr(at + kLead.size());
  std::size_t length = 0;
  while (length < rest.size()) {
    const char c = rest[length];
    const bool partOfName = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '+' || c == '.';
    if (!partOfName) break;
    ++length;
  }
  std::string_view name = rest.substr(0, length);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);  // the sentence's full stop
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace mivora
