#include "app/LauncherApplication.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/FatalMessageWindow.h"
#include "app/context/LiveServices.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/application/DefaultsMigration.h"
#include "core/files/FileSearchCapability.h"
#include "core/intelligence/CodeSearchCapability.h"
#include "core/model/CapabilityRegistry.h"
#include "core/runtime/BuildInfo.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Fatal.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopClipboard.h"
#include "platform/LargeBlocks.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/qt/QtSingleInstance.h"
#include "platform/qt/QtTerminationSignal.h"
#include "ui/launcher/ApplicationIcon.h"
#include "ui/launcher/FloatingPanel.h"
#include "ui/launcher/IconTheme.h"
#include "ui/launcher/PreviewWindow.h"
#include "ui/launcher/QtThumbnailMaker.h"

namespace mivora {
namespace {

// Heap blocks from this size on are mappings of their own: a 2048-pixel preview takes 12 to 16
// MB, a thumbnail under 1 MB.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

// The launcher speaks X11 (its hot key, window hints and focus rules); under a Wayland session
// it runs through XWayland.
void preferX11() {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") != nullptr) {
    setenv("QT_QPA_PLATFORM", "xcb", /*overwrite=*/1);
  }
}

// Before anything reads the settings.
void migrateLegacyDefaults() {
  const auto defaults = platformDefault<DefaultsStore>();
  DefaultsMigration::migrateDefaultsFromOldBundleID(*defaults, build::kBundleIdentifier);
}

std::shared_ptr<PreviewWindow> installDesktopServices() {
  // Under X11 other applications' copies are read without Qt, away from the main thread.
  const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
  Pasteboard::setShared(
      std::make_shared<QtPasteboard>(onX11 ? platformDefault<DesktopClipboard>() : nullptr));
  auto previewWindow = std::make_shared<PreviewWindow>();
  LiveServices::useDesktop(
      {.previewPanel = previewWindow, .thumbnails = std::make_shared<QtThumbnailMaker>()});
  return previewWindow;
}

void followApplicationState(AppDelegate& delegate) {
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                   [&delegate](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) {
                       delegate.applicationDidBecomeActive();
                     } else if (state == Qt::ApplicationInactive) {
                       delegate.applicationDidResignActive();
                     }
                   });
}

}  // namespace

int runLauncherApplication(int argc, char** argv, bool toggle) {
  // Pictures decoded for previews pass through blocks of megabytes; each goes back to the
  // system once freed, so the launcher's memory comes back when previews end.
  mapLargeBlocksApart(kLargeBlockBytes);
  preferX11();
  QApplication application(argc, argv);
  // The window class the desktop knows the program by: "orvanta", "Orvanta".
  // No display name: the toolkit would add " — Orvanta" to every window title that does not
  // end with it ("Orvanta Settings — Orvanta"); its dialogs take the application name instead.
  QApplication::setApplicationName(QStringLiteral("Orvanta"));
  QApplication::setDesktopFileName(QStringLiteral("orvanta"));
  QApplication::setQuitOnLastWindowClosed(false);
  IconTheme::ensureReady();  // also the theme the toolkit's own dialogs draw from
  QApplication::setWindowIcon(ApplicationIcon::icon());
  // From here on the user is told why the program stops, also without a terminal.
  setFatalHandler(FatalMessageWindow::showingBefore(setFatalHandler({})));

  QtSingleInstance instance(QtSingleInstance::socketPathFor(paths::dataFolder()));
  using Message = QtSingleInstance::Message;
  std::string unreachable;
  const auto waiting = [](std::string_view what) { std::cerr << "orvanta: " << what << '\n'; };
  switch (instance.forwardOrClaim(toggle ? Message::toggle : Message::present, &unreachable,
                                  waiting)) {
    case QtSingleInstance::Forwarding::delivered:
      return EXIT_SUCCESS;
    case QtSingleInstance::Forwarding::unreachable:
      std::cerr << "orvanta: " << unreachable << '\n';
      return EXIT_FAILURE;
    case QtSingleInstance::Forwarding::noInstance:
      break;
  }

  migrateLegacyDefaults();
  // Opened here, on the main thread, so that a records store that cannot be opened stops the
  // program with its message window rather than on a worker, where no window can be shown.
  LiveServices::store();
  QtMainLoop mainLoop;
  LiveServices::registerLiveSources(LiveServices::capabilities());
  const std::shared_ptr<PreviewWindow> previewWindow = installDesktopServices();

  AppDelegate delegate(AppDelegate::Environment::live(mainLoop));
  delegate.applicationDidFinishLaunching();
  previewWindow->onClosedByKey = [&delegate] { delegate.launcherPanel()->regainFocus(); };
  followApplicationState(delegate);
  if (!instance.listen([&delegate](Message message) {
        if (message == Message::toggle) {
          delegate.toggleLauncher();
        } else {
          delegate.reopen();
        }
      })) {
    FailureReport::shared().note("single instance", "could not listen for later starts; each "
                                                    "start runs its own launcher");
  }
  if (toggle && !delegate.launcherPanel()->isVisible()) delegate.toggleLauncher();

  // Ended by its session or service manager, the launcher leaves as when the user quits; from
  // the signal on it takes no more requests.
  const QtTerminationSignal termination([&instance] {
    instance.stopListening();
    QApplication::quit();
  });
  const int status = QApplication::exec();
  // What is left to do may wait seconds on a store another process holds: a start made
  // meanwhile finds no launcher and runs one itself, with the hot key.
  instance.stopListening();
  delegate.withdraw();
  LiveServices::store()->emptyLog();
  // A settings change still waiting for another writer's lock is written, or said.
  UserSettings::shared()->finishWrites();
  // Background jobs of the launcher may still run and post to the main loop, so the process
  // ends here without unwinding the loop or the shared services from under them.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace mivora
