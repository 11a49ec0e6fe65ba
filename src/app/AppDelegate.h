#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/application/AppUpdater.h"
#include "core/application/AuxiliaryWindowPolicy.h"
#include "core/application/OnboardingProgress.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/LauncherServices.h"
#include "core/shell/LocalAIHealthMonitor.h"
#include "core/shell/StatusMenuModel.h"
#include "core/shell/settings/LocalModelInstallFlow.h"
#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/shell/settings/SettingsRouter.h"

class QWidget;

namespace mivora {

class FloatingPanel;
class GlobalShortcutManager;
class LauncherViewModel;
class PanelSizeBinding;
class StatusTrayIcon;
class UserSettings;

// The running application: it owns the launcher panel and its view model, the status item,
// the hot key and the auxiliary windows, starts the background work once and answers the hot
// key, the tray's toggle and a second start of the program. Main thread.
class AppDelegate {
 public:
  // What the application starts and asks, replaceable in tests.
  struct Environment {
    MainLoop* mainLoop = nullptr;
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<GlobalShortcutManager> shortcuts;
    std::function<LauncherServices()> makeLauncherServices;
    // Connects the program's follow-up passes, previews and suggestions to the view model.
    std::function<void(LauncherViewModel&)> connectHooks;
    // Runs a job off the main thread.
    std::function<void(std::function<void()>)> runInBackground;
    // Blocking: makes sure the file index is ready.
    std::function<void()> prepareIndex;
    // Blocking: fills the application list's cache.
    std::function<void()> warmApplications;
    // Main thread: starts keeping what the user copies.
    std::function<void()> observeClipboard;
    // Main thread: applies the recording switch to the activity recorder, and the on-screen
    // text switch to its capture (each at start-up when on, then at every change).
    std::function<void()> configureActivityObserver;
    std::function<void()> configureVisualCapture;
    // Main thread: the on-screen text capture's status, as the Search page shows it.
    std::function<std::string()> visualCaptureStatus;
    // Checks the local model's health again (this long after start-up).
    std::function<void()> refreshLocalAIHealth;
    std::chrono::milliseconds healthCheckDelay = kHealthCheckDelay;
    std::function<LocalAIStatus()> localAIStatus;
    // Whether Local AI can run here and its model is ready: where the first run starts.
    OnboardingProgress::LocalAI onboardingLocalAI;
    // A new install flow for the first-run window's model page; empty: Local AI counts as
    // unsupported there.
    std::function<std::shared_ptr<LocalModelInstallFlow>()> makeInstallFlow;
    // The Search page's Local AI switch and install view; empty: the switch stays disabled.
    std::shared_ptr<LocalAIHealthMonitor> localAIHealth;
    std::function<LocalModelInstallSectionModel::Services()> localModelInstall;
    // Every permission's state, tested without asking anyone.
    std::function<PrivacyPageModel::PermissionStates()> permissions;
    // Blocking: loads the local model and warms it with the applications and recent files.
    std::function<void()> warmUpLocalModel;
    // Ends the program.
    std::function<void()> quit;

    static Environment live(MainLoop& mainLoop);
  };

  static constexpr std::chrono::seconds kHealthCheckDelay{5};
  static constexpr std::chrono::milliseconds kFocusWatchInterval{100};
  // A test of the running program may shorten the delay with this variable, in milliseconds
  // (1 to 5,000); it is no setting of the user's.
  static constexpr std::string_view kHealthCheckDelayVariable = "MIVORA_HEALTH_CHECK_DELAY_MS";

  explicit AppDelegate(Environment environment);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The launch sequence: updater, status item, then the once-only start-up.
  void applicationDidFinishLaunching();
  // Builds the panel, registers the hot key, starts the background work and shows the panel
  // or the first-run window; a second call does nothing.
  void startApp();
  // Hides the panel when it is visible, else prepares and shows it with the focus.
  void toggleLauncher();
  // The program was started again while running: shows the panel with the focus.
  void reopen();
  // Another application became active: the launcher hides.
  void applicationDidResignActive();
  // The application became active again: a visible auxiliary window comes back to the front.
  void applicationDidBecomeActive();

  void openSettings();
  void openSearchSettings();
  void openPermissionsSettings();
  void checkForUpdates();
  void exportSearchHistory();
  void quitApp();
  // On the way out, once the event loop has returned: gives up the hot key and takes the panel
  // off the screen, so that a launcher started while this one finishes its stores has both.
  void withdraw();
  void perform(StatusMenuModel::Command command);

  bool hasStarted() const { return hasStarted_; }
  FloatingPanel* launcherPanel() const { return launcherPanel_.get(); }
  LauncherViewModel* launcherViewModel() const { return launcherViewModel_.get(); }
  QWidget* onboardingWindow() const { return onboardingWindow_.get(); }
  QWidget* settingsWindow() const { return settingsWindow_.get(); }
  const StatusMenuModel* statusMenu() const { return statusMenu_.get(); }
  bool isRegularApplication() const { return windowPolicy_.isRegular(); }

 private:
  void setupLauncherPanel();
  void setupGlobalShortcut();
  void setupStatusItem();
  void installSettingsPaneOpener();
  void openOnboarding(OnboardingProgress::Step step);
  void finishOnboarding();
  void show(QWidget& window);
  void windowClosing(QWidget& window);
  void prepareIndexInBackground();
  void presentLauncher(std::uint32_t timestamp, bool requestFocus);
  void watchFocusUntilActive();
  void stopFocusWatch();
  StatusMenuModel::State statusMenuState() const;

  Environment environment_;
  std::unique_ptr<LauncherViewModel> launcherViewModel_;
  std::unique_ptr<FloatingPanel> launcherPanel_;
  std::unique_ptr<PanelSizeBinding> previewObserver_;
  // Outlives the window, which observes it.
  SettingsRouter settingsRouter_;
  std::unique_ptr<QWidget> settingsWindow_;
  std::unique_ptr<QWidget> onboardingWindow_;
  bool hasStarted_ = false;
  std::unique_ptr<AppUpdater> updater_;
  std::unique_ptr<StatusMenuModel> statusMenu_;
  std::unique_ptr<StatusTrayIcon> statusItem_;
  AuxiliaryWindowPolicy windowPolicy_;
  // The panel was shown since the application was last active. The toolkit reports losing the
  // activation a moment late; such a report is about the focus before that showing, unless the
  // focus has gone to another program's window since.
  bool presentedSinceActive_ = false;
  // Whether the toolkit last reported the application active.
  bool active_ = false;
  // While the application is not active, the toolkit reports no focus move at all: a panel
  // shown then, or one whose loss report came before the focus settled, looks where the focus
  // is at this interval until the application becomes active or the panel hides.
  std::optional<MainLoop::TimerId> focusWatch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace mivora
