#include "app/AppDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/context/LiveContextualSearchSetup.h"
#include "app/context/LiveServices.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/capture/ActivityObserver.h"
#include "core/capture/VisualCaptureService.h"
#include "core/diagnostics/SearchHistoryExport.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/QuickLookPreviewManager.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/VizaModelInstaller.h"
#include "core/localai/VizaRuntimeManager.h"
#include "core/localai/VizaWorkerLog.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"
#include "core/runtime/MainLoop.h"
#include "core/runtime/ShorterInterval.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/LauncherHooks.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"
#include "core/sources/ActivitySampleRequester.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/FileRevealer.h"
#include "platform/FrontmostApp.h"
#include "platform/GlobalShortcutManager.h"
#include "platform/UpdateFramework.h"
#include "ui/launcher/AuxiliaryWindowActions.h"
#include "ui/launcher/FloatingPanel.h"
#include "ui/launcher/FolderChooser.h"
#include "ui/launcher/PanelSizeBinding.h"
#include "ui/launcher/SharingPopover.h"
#include "ui/launcher/StatusTrayIcon.h"
#include "ui/onboarding/OnboardingWindow.h"
#include "ui/settings/SettingsWindow.h"

namespace mivora {
namespace {

// Tells the delegate when one of its windows is about to close.
class CloseWatcher final : public QObject {
 public:
  CloseWatcher(QWidget& window, std::function<void()> closing)
      : QObject(&window), closing_(std::move(closing)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) closing_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> closing_;
};

LauncherServices::UserInterface windowServices() {
  LauncherServices::UserInterface userInterface;
  userInterface.chooseFolder = [](const ResultActionExecutor::FolderRequest& request) {
    return chooseFolder(request);
  };
  userInterface.presentShare = [](const std::filesystem::path& file) {
    return SharingPopover::present(file);
  };
  return userInterface;
}

}  // namespace

AppDelegate::Environment AppDelegate::Environment::live(MainLoop& mainLoop) {
  Environment environment;
  environment.mainLoop = &mainLoop;
  environment.healthCheckDelay = shorterIntervalFrom(
      std::getenv(std::string(kHealthCheckDelayVariable).c_str()), kHealthCheckDelay);
  environment.settings = UserSettings::shared();
  environment.shortcuts = GlobalShortcutManager::shared(mainLoop);
  environment.makeLauncherServices = [&mainLoop] {
    return LiveServices::launcher(mainLoop, windowServices());
  };
  environment.connectHooks = [&mainLoop](LauncherViewModel& viewModel) {
    connectLiveHooks(viewModel, mainLoop, LiveContextualSearchSetup::launcherSearch(),
                     LiveServices::shell());
  };
  environment.runInBackground = [](std::function<void()> job) {
    ThreadPool::shared().submit(std::move(job));
  };
  environment.prepareIndex = [] { LiveServices::files().prepareIndex(); };
  environment.warmApplications = [] { LiveServices::applications()->warmCache(); };
  environment.observeClipboard = [&mainLoop] {
    const auto clipboard = LiveServices::clipboard();
    clipboard->setSampleRequester(
        std::make_shared<ActivitySampleRequester>(LiveServices::activityObserver(mainLoop)));
    clipboard->startObserving(mainLoop,
                              ClipboardCandidateProvider::pollIntervalFrom(std::getenv(
                                  std::string(ClipboardCandidateProvider::kPollIntervalVariable)
                                      .c_str())));
    // The copies kept from earlier sessions are made ready for matching now rather than by
    // the first search.
    ThreadPool::shared().submit([clipboard] { clipboard->fetchCandidates(); });
  };
  environment.configureActivityObserver = [&mainLoop] {
    LiveServices::activityObserver(mainLoop).configure();
  };
  environment.configureVisualCapture = [&mainLoop] {
    LiveServices::visualCapture(mainLoop).configure();
  };
  environment.visualCaptureStatus = [&mainLoop] {
    return LiveServices::visualCapture(mainLoop).health().displayName();
  };
  environment.refreshLocalAIHealth = [&mainLoop] {
    LiveServices::localAIHealth(mainLoop)->refresh();
  };
  environment.localAIStatus = [&mainLoop] {
    return LiveServices::localAIHealth(mainLoop)->status();
  };
  const auto health = LocalAIHealth::Checks::live(LiveServices::localAI());
  environment.onboardingLocalAI = {.isSupported = health.isSupported,
                                   .isModelReady = health.isInstalled};
  environment.permissions = [] { return PrivacyPageModel::currentState(); };
  environment.makeInstallFlow = [&mainLoop] {
    return LocalModelInstallFlow::over(
        VizaModelInstallViewModel::make(LiveServices::modelInstall(mainLoop)));
  };
  environment.localAIHealth =
      std::make_shared<SharedLocalAIHealth>(LiveServices::localAIHealth(mainLoop));
  environment.localModelInstall = [&mainLoop, makeFlow = environment.makeInstallFlow] {
    const LocalAIServices& localAI = LiveServices::localAI();
    return LocalModelInstallSectionModel::Services{
        .settings = UserSettings::shared(),
        .install = makeFlow ? makeFlow() : LocalModelInstallFlow::unsupported(),
        .removeModel =
            [localAI](const VizaModelConfiguration& config) {
              // The files go first; the model is unloaded afterwards, off the main thread:
              // its worker may take up to 15 s to answer.
              localAI.modelInstaller->removeModel(config);
              ThreadPool::shared().submit(
                  [manager = localAI.runtimeManager] { manager->unload(/*immediate=*/true); });
            },
        .refreshHealth = [&mainLoop] { LiveServices::localAIHealth(mainLoop)->refresh(); },
        .workerLog = localAI.workerLog->fileURL(),
        .revealer = FileRevealer::shared()};
  };
  environment.warmUpLocalModel = [] { LiveServices::warmUpLocalModel(); };
  environment.quit = [] { QApplication::quit(); };
  return environment;
}

AppDelegate::AppDelegate(Environment environment) : environment_(std::move(environment)) {}

AppDelegate::~AppDelegate() {
  stopFocusWatch();
  setSettingsPaneOpener(nullptr);
  if (environment_.shortcuts) environment_.shortcuts->unregister();
  if (launcherViewModel_) launcherViewModel_->setDismissHandler(nullptr);
}

void AppDelegate::applicationDidFinishLaunching() {
  updater_ = std::make_unique<AppUpdater>(UpdateFramework::shared(), *environment_.mainLoop);
  updater_->start();
  installSettingsPaneOpener();
  setupStatusItem();
  startApp();
}

void AppDelegate::startApp() {
  if (hasStarted_) return;
  hasStarted_ = true;
  setupLauncherPanel();
  setupGlobalShortcut();
  if (environment_.settings->activityContextEnabled() && environment_.configureActivityObserver) {
    environment_.configureActivityObserver();
  }
  if (environment_.settings->visualMivoraEnabled() && environment_.configureVisualCapture) {
    environment_.configureVisualCapture();
  }
  if (environment_.observeClipboard) environment_.observeClipboard();
  environment_.runInBackground(environment_.warmApplications);
  if (const auto step = OnboardingProgress::firstIncompleteStep(*environment_.settings,
                                                                   environment_.onboardingLocalAI)) {
    openOnboarding(*step);
    return;
  }
  std::weak_ptr<int> life = life_;
  environment_.mainLoop->postAfter(environment_.healthCheckDelay, [this, life] {
    if (!life.expired()) environment_.refreshLocalAIHealth();
  });
  prepareIndexInBackground();
  presentLauncher(/*timestamp=*/0, /*requestFocus=*/false);
}

void AppDelegate::setupLauncherPanel() {
  launcherViewModel_ = std::make_unique<LauncherViewModel>(
      environment_.makeLauncherServices(), /*onDismiss=*/nullptr,
      /*startsBackgroundWork=*/true, /*animatesLayout=*/true);
  environment_.connectHooks(*launcherViewModel_);
  launcherViewModel_->setSettingsWindowOpener([this] { openSettings(); });
  launcherPanel_ = std::make_unique<FloatingPanel>(*launcherViewModel_, *environment_.mainLoop);
  launcherViewModel_->setDismissHandler([this] {
    if (launcherPanel_) launcherPanel_->dismiss();
  });
  previewObserver_ = bindPanelSize(*launcherPanel_, *launcherViewModel_);
}

void AppDelegate::setupGlobalShortcut() {
  GlobalShortcutManager& shortcuts = *environment_.shortcuts;
  std::weak_ptr<int> life = life_;
  shortcuts.registerShortcut(
      [this, life] {
        if (!life.expired()) toggleLauncher();
      },
      environment_.settings->hotkeyKeyCode(), environment_.settings->hotkeyModifiers());
  UserSettings::Hooks hooks;
  hooks.mainLoop = environment_.mainLoop;
  hooks.configureActivityObserver = environment_.configureActivityObserver;
  hooks.configureVisualCapture = environment_.configureVisualCapture;
  hooks.updateShortcut = [shortcuts = environment_.shortcuts](std::uint32_t keyCode,
                                                              std::uint32_t modifiers) {
    shortcuts->updateShortcut(keyCode, modifiers);
  };
  environment_.settings->setHooks(std::move(hooks));
}

void AppDelegate::setupStatusItem() {
  statusMenu_ = std::make_unique<StatusMenuModel>(updater_->isAvailable(),
                                                  environment_.settings->hotkeyDisplayName());
  statusItem_ = std::make_unique<StatusTrayIcon>(
      *statusMenu_, [this] { return statusMenuState(); },
      [this](StatusMenuModel::Command command) { perform(command); });
  statusItem_->show();
}

StatusMenuModel::State AppDelegate::statusMenuState() const {
  StatusMenuModel::State state;
  state.isGranted = [](SystemPermission permission) { return isGranted(permission); };
  state.localAI = environment_.localAIStatus();
  state.availableVersion = updater_->availableVersion();
  return state;
}

void AppDelegate::toggleLauncher() {
  if (launcherPanel_->isVisible()) {
    launcherPanel_->dismiss();
    return;
  }
  prepareIndexInBackground();
  // The local model loads while the user types, so the first rerank does not wait for it.
  if (environment_.settings->vizaAssistanceEnabled() &&
      environment_.localAIStatus().state == LocalAIStatus::State::working) {
    environment_.runInBackground(environment_.warmUpLocalModel);
  }
  // The tab listing and the visited sites are read before the user types.
  LiveServices::browserTabs().prefetch();
  ThreadPool::shared().submit([] { LiveServices::visitedSites().sites(); });
  presentLauncher(environment_.shortcuts->lastTriggerTime(), /*requestFocus=*/true);
}

void AppDelegate::reopen() { presentLauncher(/*timestamp=*/0, /*requestFocus=*/true); }

void AppDelegate::presentLauncher(std::uint32_t timestamp, bool requestFocus) {
  if (!launcherPanel_->isVisible()) FrontmostApp::shared()->rememberBeforeLauncherShows();
  presentedSinceActive_ = true;
  launcherPanel_->presentCentered(timestamp);
  if (!active_) watchFocusUntilActive();
  if (requestFocus) launcherViewModel_->requestFocus();
}

void AppDelegate::applicationDidResignActive() {
  active_ = false;
  if (!launcherPanel_ || !launcherPanel_->isVisible()) return;
  // Shown again soon after it hid, the panel may take the focus back before the toolkit reports
  // the loss; the application then stays active and nothing is reported, so where the focus is
  // now tells a later loss from a late report.
  if (!presentedSinceActive_ || launcherPanel_->hasLostFocusSinceShown()) {
    launcherPanel_->dismiss();
    return;
  }
  watchFocusUntilActive();
}

void AppDelegate::watchFocusUntilActive() {
  if (focusWatch_) return;
  focusWatch_ = environment_.mainLoop->startRepeatingTimer(kFocusWatchInterval, [this] {
    if (launcherPanel_->isVisible()) {
      if (!launcherPanel_->hasLostFocusSinceShown()) return;
      launcherPanel_->dismiss();
    }
    stopFocusWatch();
  });
}

void AppDelegate::stopFocusWatch() {
  if (focusWatch_) environment_.mainLoop->cancelTimer(*focusWatch_);
  focusWatch_.reset();
}

void AppDelegate::applicationDidBecomeActive() {
  active_ = true;
  stopFocusWatch();
  presentedSinceActive_ = false;
  std::vector<AuxiliaryWindowPolicy::Window> windows;
  int id = 0;
  std::vector<QWidget*> shown;
  for (QWidget* auxiliary : {onboardingWindow_.get(), settingsWindow_.get()}) {
    if (!auxiliary) continue;
    windows.push_back({id++, auxiliary->isVisible(), auxiliary->isActiveWindow()});
    shown.push_back(auxiliary);
  }
  if (const auto back = windowPolicy_.windowToBringBack(windows)) {
    shown[static_cast<std::size_t>(*back)]->raise();
    shown[static_cast<std::size_t>(*back)]->activateWindow();
  }
}

void AppDelegate::prepareIndexInBackground() {
  environment_.runInBackground(environment_.prepareIndex);
}

void AppDelegate::openOnboarding(OnboardingProgress::Step step) {
  if (!onboardingWindow_) {
    auto install = environment_.makeInstallFlow ? environment_.makeInstallFlow()
                                                : LocalModelInstallFlow::unsupported();
    std::weak_ptr<int> life = life_;
    onboardingWindow_ = std::make_unique<OnboardingWindow>(
        step, OnboardingModel::Services{.settings = environment_.settings,
                                        .install = std::move(install),
                                        .permissions = environment_.permissions,
                                        .raiseWindow = {},
                                        .onFinish =
                                            [this, life] {
                                              if (!life.expired()) finishOnboarding();
                                            },
                                        .shortcuts = environment_.shortcuts});
  }
  show(*onboardingWindow_);
}

// The window has marked the setup complete.
void AppDelegate::finishOnboarding() {
  onboardingWindow_->close();
  presentLauncher(/*timestamp=*/0, /*requestFocus=*/true);
  prepareIndexInBackground();
}

void AppDelegate::openSettings() {
  if (!settingsWindow_) {
    SettingsPageContext context{.settings = environment_.settings,
                                .shortcuts = environment_.shortcuts,
                                .showPage = {},
                                .localAI = environment_.localAIHealth,
                                .localModelInstall = environment_.localModelInstall,
                                .visualStatus = environment_.visualCaptureStatus,
                                .exportSearchHistory = [this] { exportSearchHistory(); },
                                .privacyStores = LiveServices::privacyStores,
                                .searchServices = LiveServices::searchPageServices,
                                .mainLoop = environment_.mainLoop};
    settingsWindow_ = std::make_unique<SettingsWindow>(std::move(context), settingsRouter_);
  }
  show(*settingsWindow_);
}

// Linux has no settings page of its own for what Orvanta needs: a permission's anchor opens
// Orvanta's Settings where it can be set up. Posted, so a launcher closing after the row that
// asked does not take the new window's focus.
void AppDelegate::installSettingsPaneOpener() {
  std::weak_ptr<int> life = life_;
  setSettingsPaneOpener([this, life](std::string_view anchor) {
    environment_.mainLoop->post([this, life, location = settingsLocation(anchor)] {
      if (life.expired()) return;
      settingsRouter_.request(location);
      openSettings();
    });
  });
}

void AppDelegate::openSearchSettings() {
  settingsRouter_.request(SettingsPage::search);
  openSettings();
}

void AppDelegate::openPermissionsSettings() {
  settingsRouter_.request(SettingsPage::permissions);
  openSettings();
}

void AppDelegate::checkForUpdates() { updater_->checkForUpdates(); }

// The searches are read and encoded off the main thread; the file is shown in the file
// manager, and a beep says it could not be written.
void AppDelegate::exportSearchHistory() {
  SearchHistoryExport::exportToDownloads(
      {.store = LiveServices::store(),
       .revealer = FileRevealer::shared(),
       .mainLoop = environment_.mainLoop,
       .runInBackground = environment_.runInBackground},
      std::chrono::system_clock::now(), [](const std::optional<std::filesystem::path>& file) {
        if (!file) QApplication::beep();
      });
}

void AppDelegate::quitApp() { environment_.quit(); }

void AppDelegate::withdraw() {
  stopFocusWatch();
  if (environment_.shortcuts) environment_.shortcuts->unregister();
  if (launcherPanel_) launcherPanel_->hide();
}

void AppDelegate::perform(StatusMenuModel::Command command) {
  using Command = StatusMenuModel::Command;
  switch (command) {
    case Command::openPermissionsSettings: return openPermissionsSettings();
    case Command::openSearchSettings: return openSearchSettings();
    case Command::checkForUpdates: return checkForUpdates();
    case Command::toggleLauncher: return toggleLauncher();
    case Command::openSettings: return openSettings();
    case Command::exportSearchHistory: return exportSearchHistory();
    case Command::quit: return quitApp();
  }
}

void AppDelegate::show(QWidget& window) {
  if (!window.property("orvantaObserved").toBool()) {
    window.setProperty("orvantaObserved", true);
    addAuxiliaryWindowActions(window, [this] { openSettings(); }, [this] { quitApp(); });
    if (&window == settingsWindow_.get()) addCloseWindowActions(window);
    new CloseWatcher(window, [this, &window] { windowClosing(window); });
  }
  windowPolicy_.windowShown();
  // A minimised window comes back as it was.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void AppDelegate::windowClosing(QWidget& window) {
  std::vector<AuxiliaryWindowPolicy::Window> windows;
  for (QWidget* auxiliary : {settingsWindow_.get(), onboardingWindow_.get()}) {
    if (!auxiliary) continue;
    windows.push_back({auxiliary == &window ? 1 : 0, auxiliary->isVisible(), false});
  }
  windowPolicy_.windowClosing(1, windows);
}

}  // namespace mivora
