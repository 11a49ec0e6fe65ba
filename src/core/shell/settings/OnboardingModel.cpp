#include "core/shell/settings/OnboardingModel.h"

#include "core/model/UserSettings.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "core/shell/settings/LocalModelInstallFlow.h"
#include "core/shell/settings/LocalModelInstallTexts.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelConfiguration.h"
#include "platform/GlobalShortcutManager.h"

namespace mivora {
namespace {

using Kind = VizaModelInstallViewModel::Phase::Kind;

std::size_t grantedCount(const OnboardingModel::PermissionStates& states) {
  std::size_t count = 0;
  for (const auto& [permission, granted] : states) count += granted ? 1 : 0;
  return count;
}

}  // namespace

OnboardingModel::OnboardingModel(Step start, Services services)
    : services_(std::move(services)), step_(start) {
  if (services_.permissions) granted_ = services_.permissions();
  services_.install->setOnChange([this] { changed(); });
}

OnboardingModel::~OnboardingModel() { services_.install->setOnChange({}); }

void OnboardingModel::changed() const {
  if (onChange_) onChange_();
}

VizaModelConfiguration OnboardingModel::configuration() const {
  return VizaModelConfiguration::preferred(settings());
}

void OnboardingModel::appeared() {
  services_.install->refresh(configuration());
  if (step_ == Step::model) startDownloadIfNeeded();
}

void OnboardingModel::go(Step step) {
  step_ = step;
  if (step == Step::permissions && services_.permissions) {
    granted_ = services_.permissions();
  } else if (step == Step::model) {
    startDownloadIfNeeded();
  }
  changed();
}

// Leaves a running install or check alone; only a missing model starts a download.
void OnboardingModel::startDownloadIfNeeded() {
  services_.install->refresh(configuration());
  if (services_.install->phase().kind == Kind::notInstalled) {
    services_.install->run(configuration(), /*reinstallRuntime=*/false);
  }
}

// --- Footer ---

std::string OnboardingModel::primaryTitle() const {
  switch (step_) {
    case Step::welcome: return "Get Started";
    case Step::model: return canContinue() ? "Continue" : "Setting up\u2026";
    case Step::permissions: return "Continue";
    case Step::ready: return "Start Searching";
  }
  return {};
}

bool OnboardingModel::canContinue() const {
  if (step_ != Step::model) return true;
  const Kind kind = install().phase().kind;
  return kind == Kind::working || kind == Kind::unsupported;
}

bool OnboardingModel::showsBack() const {
  return step_ == Step::model || step_ == Step::permissions;
}

bool OnboardingModel::showsContinueWithoutLocalAI() const {
  if (step_ != Step::model) return false;
  const Kind kind = install().phase().kind;
  return kind == Kind::notWorking || kind == Kind::failed;
}

bool OnboardingModel::showsSkip() const {
  if (step_ != Step::permissions) return false;
  for (const auto permission : essentialPermissions()) {
    if (!isGranted(permission)) return true;
  }
  return false;
}

void OnboardingModel::primary() {
  if (!canContinue()) return;
  switch (step_) {
    case Step::welcome: return go(Step::model);
    case Step::model: return go(Step::permissions);
    case Step::permissions: return go(Step::ready);
    case Step::ready:
      if (finished_) return;  // the window is closing
      finished_ = true;
      settings().setPermissionSetupCompleted(true);
      if (services_.onFinish) services_.onFinish();
      return;
  }
}

void OnboardingModel::back() {
  if (!showsBack()) return;
  go(*onboardingStep(static_cast<int>(step_) - 1));
}

void OnboardingModel::continueWithoutLocalAI() {
  if (!showsContinueWithoutLocalAI()) return;
  settings().setVizaAssistanceEnabled(false);
  go(Step::permissions);
}

void OnboardingModel::skip() {
  if (showsSkip()) go(Step::ready);
}

// --- Model page ---

bool OnboardingModel::localAICanRun() const { return install().phase().kind != Kind::unsupported; }

std::string OnboardingModel::modelSubtitle() const {
  if (!localAICanRun()) {
    return "Local AI ranks results with a small model that runs entirely on this computer, "
           "where one is available.";
  }
  return "Orvanta ranks results with a small model that runs entirely on this computer. It "
         "downloads once (" +
         std::string(LocalModelInstallTexts::presetDownloadSize(
             settings().vizaPreferredModelIsStandard())) +
         "), is checksum-verified, and then works offline.";
}

LocalModelInstallRow OnboardingModel::modelCard() const {
  return LocalModelInstallRow::firstRunCard(
      install().phase(),
      PlatformSupport::unsupportedReason(VizaModelConfiguration::preferred(settings())));
}

void OnboardingModel::perform(LocalModelInstallRow::Action action) {
  using Action = LocalModelInstallRow::Action;
  switch (action) {
    case Action::download:
    case Action::tryAgain: return services_.install->run(configuration(), false);
    case Action::fix: return services_.install->run(configuration(), true);
    case Action::cancel: return services_.install->cancelInstall();
    case Action::checkAgain: return services_.install->refresh(configuration());
    case Action::remove:
    case Action::showLog: return;  // not offered on this page
  }
}

// Checks the other model at once; it starts no download.
void OnboardingModel::setPrefersStandardModel(bool standard) {
  settings().setVizaPreferredModelIsStandard(standard);
  services_.install->refresh(configuration());
  changed();
}

// --- Closing page ---

std::string OnboardingModel::hotkeyLabel() const {
  return GeneralPageModel::hotkeyLabel(settings().hotkeyDisplayName());
}

std::optional<std::string> OnboardingModel::hotkeyProblem() const {
  if (!services_.shortcuts || !services_.shortcuts->isTakenByAnotherProgram()) return std::nullopt;
  return GeneralPageModel::takenHotkeyText(settings().hotkeyDisplayName());
}

// --- Permissions page ---

bool OnboardingModel::isGranted(SystemPermission permission) const {
  const auto found = granted_.find(permission);
  return found != granted_.end() && found->second;
}

void OnboardingModel::toggleOptional() {
  showsOptional_ = !showsOptional_;
  changed();
}

void OnboardingModel::recheckPermissions() {
  if (services_.permissions) granted_ = services_.permissions();
  changed();
}

void OnboardingModel::pollPermissions() {
  if (step_ != Step::permissions || !services_.permissions) return;
  PermissionStates now = services_.permissions();
  const bool gained = grantedCount(now) > grantedCount(granted_);
  const bool differs = now != granted_;
  granted_ = std::move(now);
  if (gained && services_.raiseWindow) services_.raiseWindow();
  if (differs) changed();
}

}  // namespace mivora
