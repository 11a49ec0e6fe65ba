// The Linux implementation chosen for each platform service the program shares. The core
// asks for services through their interfaces only; this is the one place that names the
// implementations.
#include <cstdlib>
#include <memory>

#include "core/runtime/FailureReportStream.h"
#include "platform/AccessibilityTree.h"
#include "platform/AirDrop.h"
#include "platform/ApplicationLauncher.h"
#include "platform/BackupExclusion.h"
#include "platform/CalendarStore.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopClipboard.h"
#include "platform/DocumentText.h"
#include "platform/EditorCommands.h"
#include "platform/EmbeddingProvider.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileDownloader.h"
#include "platform/FileEnumerator.h"
#include "platform/FileMover.h"
#include "platform/FileRevealer.h"
#include "platform/FileTypeDescriptions.h"
#include "platform/FloatingWindowSystem.h"
#include "platform/FolderLister.h"
#include "platform/FolderTags.h"
#include "platform/FrontmostApp.h"
#include "platform/GlobalShortcutManager.h"
#include "platform/InstalledApplications.h"
#include "platform/LanguageModelService.h"
#include "platform/LoginItemService.h"
#include "platform/MachineConditions.h"
#include "platform/MailParts.h"
#include "platform/MemoryPressureSource.h"
#include "platform/PasteKeystroke.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessRunner.h"
#include "platform/RecentlyUsedFiles.h"
#include "platform/ScreenCapture.h"
#include "platform/SessionState.h"
#include "platform/ShortcutRunner.h"
#include "platform/StandardApplications.h"
#include "platform/TextRecognition.h"
#include "platform/Trash.h"
#include "platform/UpdateFramework.h"
#include "platform/UserStorage.h"
#include "platform/WindowDocuments.h"
#include "platform/WindowManager.h"
#include "platform/WorkerLauncher.h"
#include "platform/linux/AtspiAccessibilityTree.h"
#include "platform/linux/BusSessionState.h"
#include "platform/linux/CurlFileDownloader.h"
#include "platform/linux/DesktopEntryApplications.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/FileManagerRevealer.h"
#include "platform/linux/FreedesktopTrash.h"
#include "platform/linux/GioApplicationLauncher.h"
#include "platform/linux/GioFileTypeDescriptions.h"
#include "platform/linux/GmimeMailParts.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/InMemoryPasteboard.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "platform/linux/JudgedUserStorage.h"
#include "platform/linux/LibicalCalendarStore.h"
#include "platform/linux/LinuxBackupExclusion.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "platform/linux/LinuxFileMover.h"
#include "platform/linux/LinuxPermissionBackend.h"
#include "platform/linux/NullFloatingWindowSystem.h"
#include "platform/linux/NullGlobalShortcut.h"
#include "platform/linux/NullScreenCapture.h"
#include "platform/linux/NullWindowManager.h"
#include "platform/linux/PathEditorCommands.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/UserStorageFolderLister.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/ProcMemoryPressureSource.h"
#include "platform/linux/ProcWindowDocuments.h"
#include "platform/linux/SysfsMachineConditions.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "platform/linux/UnavailableAirDrop.h"
#include "platform/linux/UnavailableEmbeddingProvider.h"
#include "platform/linux/UnavailableLanguageModelService.h"
#include "platform/linux/UnavailableShortcutRunner.h"
#include "platform/linux/WindowManagerFrontmostApp.h"
#include "platform/linux/X11Clipboard.h"
#include "platform/linux/X11FloatingWindowSystem.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowManager.h"
#include "platform/linux/XTestPasteKeystroke.h"
#include "platform/linux/XattrExtendedAttributes.h"
#include "platform/linux/XattrFolderTags.h"
#include "platform/linux/XbelRecentlyUsedFiles.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/XdgStandardApplications.h"

namespace mivora {

template <>
std::shared_ptr<AccessibilityTree> platformDefault<AccessibilityTree>() {
  return std::make_shared<AtspiAccessibilityTree>([] { return WindowManager::shared()->windows(); });
}

template <>
std::shared_ptr<AccessibilityTree> platformDefault<AccessibilityTree, std::chrono::milliseconds>(
    std::chrono::milliseconds& messageTimeout) {
  return std::make_shared<AtspiAccessibilityTree>(
      [] { return WindowManager::shared()->windows(); }, messageTimeout);
}

template <>
std::shared_ptr<AirDrop> platformDefault<AirDrop>() {
  return std::make_shared<UnavailableAirDrop>();
}

template <>
std::shared_ptr<ApplicationLauncher> platformDefault<ApplicationLauncher>() {
  return std::make_shared<GioApplicationLauncher>();
}

template <>
std::shared_ptr<BackupExclusion> platformDefault<BackupExclusion>() {
  return std::make_shared<LinuxBackupExclusion>();
}

template <>
std::shared_ptr<CalendarStore> platformDefault<CalendarStore>() {
  return std::make_shared<LibicalCalendarStore>();
}

template <>
std::shared_ptr<DocumentText> platformDefault<DocumentText>() {
  return std::make_shared<HelperDocumentText>(DocumentReaders::shared());
}

template <>
std::shared_ptr<EmbeddingProvider> platformDefault<EmbeddingProvider>() {
  return std::make_shared<UnavailableEmbeddingProvider>();
}

template <>
std::shared_ptr<ExtendedAttributes> platformDefault<ExtendedAttributes>() {
  return std::make_shared<XattrExtendedAttributes>();
}

template <>
std::shared_ptr<FileEnumerator> platformDefault<FileEnumerator>() {
  return std::make_shared<LinuxFileEnumerator>();
}

template <>
std::shared_ptr<FolderLister> platformDefault<FolderLister>() {
  return std::make_shared<UserStorageFolderLister>();
}

template <>
std::shared_ptr<UserStorage> platformDefault<UserStorage>() {
  return std::make_shared<JudgedUserStorage>(StorageJudge::shared());
}

template <>
std::shared_ptr<FileMover> platformDefault<FileMover>() {
  return std::make_shared<LinuxFileMover>();
}

template <>
std::shared_ptr<FileRevealer> platformDefault<FileRevealer>() {
  return std::make_shared<FileManagerRevealer>();
}

template <>
std::shared_ptr<FileTypeDescriptions> platformDefault<FileTypeDescriptions>() {
  return std::make_shared<GioFileTypeDescriptions>();
}

template <>
std::shared_ptr<FloatingWindowSystem> platformDefault<FloatingWindowSystem>() {
  if (auto x11 = X11FloatingWindowSystem::connect()) return x11;
  return std::make_shared<NullFloatingWindowSystem>();
}

template <>
std::shared_ptr<FolderTags> platformDefault<FolderTags>() {
  return std::make_shared<XattrFolderTags>();
}

template <>
std::shared_ptr<FrontmostApp> platformDefault<FrontmostApp>() {
  return std::make_shared<WindowManagerFrontmostApp>();
}

template <>
std::shared_ptr<SessionState> platformDefault<SessionState>() {
  return std::make_shared<BusSessionState>();
}

template <>
std::shared_ptr<MachineConditions> platformDefault<MachineConditions>() {
  return std::make_shared<SysfsMachineConditions>();
}

template <>
std::shared_ptr<MemoryPressureSource> platformDefault<MemoryPressureSource>() {
  return std::make_shared<ProcMemoryPressureSource>();
}

template <>
std::shared_ptr<WindowDocuments> platformDefault<WindowDocuments>() {
  return std::make_shared<ProcWindowDocuments>();
}

template <>
std::shared_ptr<GlobalShortcutManager> platformDefault<GlobalShortcutManager, MainLoop>(MainLoop& mainLoop) {
  // Its failures go to the failure report; never destroyed, as the shortcut may outlive statics.
  static FailureReportStream* const failures = new FailureReportStream("hot key");
  if (auto x11 = X11GlobalShortcut::connect(mainLoop, *failures)) return x11;
  return std::make_shared<NullGlobalShortcut>(*failures);
}

template <>
std::shared_ptr<InstalledApplications> platformDefault<InstalledApplications>() {
  return std::make_shared<DesktopEntryApplications>();
}

template <>
std::shared_ptr<LanguageModelService> platformDefault<LanguageModelService>() {
  return std::make_shared<UnavailableLanguageModelService>();
}

template <>
std::shared_ptr<MailParts> platformDefault<MailParts>() {
  return std::make_shared<GmimeMailParts>();
}

template <>
std::shared_ptr<PasteKeystroke> platformDefault<PasteKeystroke>() {
  return std::make_shared<XTestPasteKeystroke>();
}

template <>
std::shared_ptr<Pasteboard> platformDefault<Pasteboard>() {
  return std::make_shared<InMemoryPasteboard>();
}

template <>
std::shared_ptr<DesktopClipboard> platformDefault<DesktopClipboard>() {
  return X11Clipboard::connect();
}

template <>
std::shared_ptr<FileDownloader> platformDefault<FileDownloader>() {
  return std::make_shared<CurlFileDownloader>();
}

template <>
std::shared_ptr<PermissionBackend> platformDefault<PermissionBackend>() {
  return std::make_shared<LinuxPermissionBackend>();
}

template <>
std::shared_ptr<ProcessRunner> platformDefault<ProcessRunner>() {
  return std::make_shared<PosixProcessRunner>();
}

template <>
std::shared_ptr<RecentlyUsedFiles> platformDefault<RecentlyUsedFiles>() {
  return std::make_shared<XbelRecentlyUsedFiles>();
}

template <>
std::shared_ptr<ShortcutRunner> platformDefault<ShortcutRunner>() {
  return std::make_shared<UnavailableShortcutRunner>();
}

template <>
std::shared_ptr<StandardApplications> platformDefault<StandardApplications>() {
  return std::make_shared<XdgStandardApplications>();
}

template <>
std::shared_ptr<EditorCommands> platformDefault<EditorCommands>() {
  return std::make_shared<PathEditorCommands>();
}

template <>
std::shared_ptr<ScreenCapture> platformDefault<ScreenCapture>() {
  if (auto x11 = X11ScreenCapture::connect()) return x11;
  return std::make_shared<NullScreenCapture>();
}

template <>
std::shared_ptr<TextRecognition> platformDefault<TextRecognition>() {
  return std::make_shared<TesseractTextRecognition>();
}

template <>
std::shared_ptr<Trash> platformDefault<Trash>() {
  return std::make_shared<FreedesktopTrash>();
}

template <>
std::shared_ptr<UpdateFramework> platformDefault<UpdateFramework>() {
  return std::make_shared<NoUpdateFramework>();
}

template <>
std::shared_ptr<WindowManager> platformDefault<WindowManager>() {
  if (auto x11 = X11WindowManager::connect()) return x11;
  return std::make_shared<NullWindowManager>();
}

template <>
std::shared_ptr<WorkerLauncher> platformDefault<WorkerLauncher>() {
  return std::make_shared<PipeWorkerLauncher>();
}

template <>
std::shared_ptr<DefaultsStore> platformDefault<DefaultsStore>() {
  return std::make_shared<JsonDefaultsStore>(JsonDefaultsStore::defaultLocation());
}

template <>
std::shared_ptr<LoginItemService> platformDefault<LoginItemService>() {
  const char* searchPath = std::getenv("PATH");
  return std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::defaultEntryLocation(),
                                                 paths::executableFolder() / "orvanta",
                                                 searchPath == nullptr ? "" : searchPath);
}

}  // namespace mivora
