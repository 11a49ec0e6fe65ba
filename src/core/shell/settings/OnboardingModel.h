#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/shell/settings/LocalModelInstallRow.h"
#include "core/shell/settings/OnboardingStep.h"
#include "core/shell/settings/PrivacyPageModel.h"

namespace mivora {

class GlobalShortcutManager;
class UserSettings;
class LocalModelInstallFlow;
struct VizaModelConfiguration;

// The first-run window without its widgets: which of the four pages is shown, what its
// primary pill and footer texts say and do, the model page's install flow (it starts the
// download by itself on a computer that can run Local AI), and the permissions as last
// tested. Main thread. The window never closes itself: finishing runs `onFinish`.
class OnboardingModel {
 public:
  using Step = OnboardingStep;
  using PermissionStates = PrivacyPageModel::PermissionStates;

  struct Services {
    std::shared_ptr<UserSettings> settings;
    // The model page's own install flow; it lives as long as the window.
    std::shared_ptr<LocalModelInstallFlow> install;
    // Every permission's state, tested without asking anyone.
    std::function<PermissionStates()> permissions;
    // Brings the window to the front (a permission was just granted).
    std::function<void()> raiseWindow;
    // The setup is complete: the caller closes the window and shows the launcher.
    std::function<void()> onFinish;
    // The launcher's hot key, for whether it works; null: taken to work.
    std::shared_ptr<GlobalShortcutManager> shortcuts;
  };

  OnboardingModel(Step start, Services services);
  ~OnboardingModel();
  OnboardingModel(const OnboardingModel&) = delete;
  OnboardingModel& operator=(const OnboardingModel&) = delete;

  // Told after every change of what the window shows (a page, a phase, a permission).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // The window came on screen: the install is checked and, on the model page, started.
  void appeared();

  Step step() const { return step_; }
  const LocalModelInstallFlow& install() const { return *services_.install; }
  UserSettings& settings() const { return *services_.settings; }

  // --- Footer ---
  std::string primaryTitle() const;
  bool canContinue() const;
  bool showsBack() const;
  bool showsContinueWithoutLocalAI() const;
  bool showsSkip() const;
  void primary();
  void back();
  void continueWithoutLocalAI();
  void skip();

  // --- Welcome page ---
  // Whether Local AI can run on this computer (its install is not `unsupported`): the welcome
  // page promises it only then.
  bool localAICanRun() const;

  // --- Model page ---
  // "Orvanta ranks results … It downloads once (about N MB), is checksum-verified, …"
  std::string modelSubtitle() const;
  LocalModelInstallRow modelCard() const;
  // The card's control, the larger-model switch.
  void perform(LocalModelInstallRow::Action action);
  void setPrefersStandardModel(bool standard);

  // --- Closing page ---
  // The hot key as this desktop writes it ("Alt+Space").
  std::string hotkeyLabel() const;
  // While another program holds the hot key: "Alt+Space is used by another program — choose
  // another shortcut", shown instead of "Press Alt+Space anywhere"; nothing while it works.
  std::optional<std::string> hotkeyProblem() const;

  // --- Permissions page ---
  const PermissionStates& granted() const { return granted_; }
  bool isGranted(SystemPermission permission) const;
  bool showsOptional() const { return showsOptional_; }
  void toggleOptional();
  // A row's "Check Again": the permissions are tested again.
  void recheckPermissions();
  // The once-a-second test: on the permissions page, a permission newly held brings the
  // window to the front; the rows follow every change. Other pages ignore it.
  void pollPermissions();

 private:
  VizaModelConfiguration configuration() const;
  void go(Step step);
  void startDownloadIfNeeded();
  void changed() const;

  Services services_;
  Step step_;
  PermissionStates granted_;
  bool showsOptional_ = false;
  bool finished_ = false;
  std::function<void()> onChange_;
};

}  // namespace mivora
