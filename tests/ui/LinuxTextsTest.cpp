#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QMenu>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileUndoStack.h"
#include "core/localai/LocalAIHealth.h"
#include "core/localai/PlatformSupport.h"
#include "core/model/SystemToggle.h"
#include "core/model/UserSettings.h"
#include "core/ranking/ResultGrouping.h"
#include "core/shell/FollowUpPasses.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/ResultActionRegistry.h"
#include "core/shell/StatusMenuModel.h"
#include "core/shell/presentation/ResultGroupingLabels.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/AirDrop.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Pasteboard.h"
#include "platform/WindowManager.h"
#include "platform/fake/FakeGlobalShortcutManager.h"
#include "store/ScratchFolder.h"
#include "ui/LauncherViewTestModel.h"
#include "ui/launcher/FooterHint.h"
#include "ui/launcher/HoverGlassIconButton.h"
#include "ui/launcher/LauncherView.h"
#include "ui/launcher/PreviewPaneView.h"
#include "ui/launcher/ResultRow.h"
#include "ui/launcher/ResultsList.h"
#include "ui/launcher/SharingPopover.h"
#include "ui/launcher/StatusTrayIcon.h"
#include "ui/settings/SettingsWindow.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// What a text shown on this desktop must not say: the other platform's key symbols and the
// names of its own things.
const std::vector<std::string> kForeignMarks = {
    "⌘", "⌥", "⌃", "⇧", "⌫", "⎋", "↵", "Finder", "AirDrop", "macOS", "System Settings", "Apple",
};
const std::regex kMacWord("\\bMac\\b");

// A text as a Qt menu draws it: "&&" is one "&", a single "&" only marks a mnemonic.
std::string drawnMenuText(const QString& text) {
  QString shown;
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text[at] == QLatin1Char('&') && at + 1 < text.size()) ++at;
    shown += text[at];
  }
  return shown.toStdString();
}

struct ShownText {
  std::string where;
  std::string text;
};

// Every fixed text the launcher can show, gathered while the view model goes through its
// states over real files: results of each kind, their actions menus, the clean-up, a trash
// with its undo, a rename; then the footer, the tray menu, the share menu, the settings window
// and the system toggles offered here.
class LinuxTextsTest : public uitest::LauncherViewModelFixture {
 protected:
  LauncherViewModel& makeLauncher() {
    LauncherServices s = services();
    ResultActionExecutor::Dependencies dependencies;
    dependencies.reindexHook = [] {};
    dependencies.launcher = platformDefault<ApplicationLauncher>();
    dependencies.pasteboard = platformDefault<Pasteboard>();
    dependencies.windows = platformDefault<WindowManager>();
    dependencies.airDrop = platformDefault<AirDrop>();
    dependencies.undoStack = &undoStack;
    dependencies.home = scratch.path();
    dependencies.standardFolders = [](std::string_view) { return std::optional<Url>(); };
    s.actions = std::make_shared<const ResultActionExecutor>(std::move(dependencies));
    s.undoStack = &undoStack;
    vm = std::make_unique<LauncherViewModel>(std::move(s), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false,
                                             /*animatesLayout=*/false);
    view = std::make_unique<LauncherView>(*vm);
    view->resize(680, 600);
    return *vm;
  }

  void shown(const std::string& where, const std::string& text) { texts.push_back({where, text}); }
  SettingsRouter router;
  void shown(const std::string& where, const QString& text) { shown(where, text.toStdString()); }

  // The footer, the status line, the rows and the open actions menu as they are now.
  void gatherView(const std::string& state) {
    shown(state + ": status", view->statusText());
    shown(state + ": primary hint", view->primaryHint().label() + " " + view->primaryHint().keys());
    shown(state + ": actions hint", view->actionsHint().label() + " " + view->actionsHint().keys());
    shown(state + ": settings tooltip", view->settingsButton().tooltip());
    shown(state + ": preview tooltip", view->previewToggle().tooltip());
    shown(state + ": clear tooltip", view->clearButton().tooltip());
    const Date now = std::chrono::system_clock::now();
    for (const SearchCandidate& row : vm->candidates()) {
      const ResultRow::DetailLine line = ResultRow::detailLine(row, now, scratch.path().string());
      shown(state + ": row " + row.id(), line.subtitle + line.reasons);
      shown(state + ": kind of " + row.id(), ResultGrouping::kindLabel(row));
    }
    shown(state + ": menu title", vm->actionsMenuTitle());
    for (const ResultAction& action : vm->actionsMenuItems()) {
      shown(state + ": menu entry", action.title() + " " + action.hint.value_or(""));
    }
  }

  // Opens the actions menu of the row, gathers it with the view, closes it again.
  void gatherMenuOf(int index, const std::string& state) {
    vm->setSelectedIndex(index);
    shown(state + ": primary action", vm->primaryActionTitle().value_or(""));
    vm->toggleActionsMenu();
    ASSERT_TRUE(vm->isActionsMenuOpen()) << state;
    gatherView(state);
    vm->toggleActionsMenu();
  }

  void gatherResults() {
    const fs::path report = scratch.write("report.pdf", "numbers");
    const fs::path folder = scratch.folder("Projects");
    SearchCandidate::Fields folderFields;
    folderFields.id = folder.string();
    folderFields.type = SearchCandidateType::file;
    folderFields.title = "Projects";
    folderFields.path = Url::fromFilePath(folder.string());
    folderFields.sourceUrl = "https://example.com/projects";
    vm->setCandidates({shelltest::file(report.string()), SearchCandidate(folderFields),
                       shelltest::app("app:viewer", "Viewer",
                                      "/usr/share/applications/viewer.desktop")});
    gatherMenuOf(0, "file");
    gatherMenuOf(1, "folder");
    gatherMenuOf(2, "application");
    for (const ResultAction& entry :
         ResultActionRegistry::moveDestinations(Url::fromFilePath(scratch.path().string()),
                                                std::nullopt)) {
      shown("move to", entry.title());
    }
    for (const ResultAction& entry :
         ResultActionRegistry::quickActions(shelltest::file(report.string()))) {
      shown("quick action", entry.title());
    }
  }

  void gatherCleanUp() {
    scratch.write("Downloads/invoice.pdf", std::string(12'000, 'a'));
    scratch.write("Downloads/invoice (1).pdf", std::string(12'000, 'a'));
    DownloadsPurgeService purge(filestest::realPurgeServices(scratch.path(), undoStack));
    purgeRows = purge.generateCandidates("clean up downloads", SearchIntent({}));
    ASSERT_FALSE(purgeRows.empty());
    vm->setQuery("clean up downloads");
    settle();
    gatherView("clean-up");
    vm->setSelectedIndex(0);
    vm->activateSelected();
    ASSERT_TRUE(vm->isConfirmingPurge());
    gatherView("clean-up confirmation");
    shown("local AI", std::string(FollowUpPasses::kLocalAIBrokenSuffix));
    shown("ranked by local AI", std::string(FollowUpPasses::kRankedByLocalAISuffix));
    for (std::string_view sentence :
         {LocalAIHealth::kFilesMissing, LocalAIHealth::kRuntimeMissing,
          LocalAIHealth::kComponentMissing, LocalAIHealth::kGraphicsFailed,
          LocalAIHealth::kNotEnoughMemory, LocalAIHealth::kFilesDamaged, LocalAIHealth::kDidNotStart,
          PlatformSupport::kNoModel, PlatformSupport::kUnsupportedMachine}) {
      shown("local AI health", std::string(sentence));
    }
  }

  void gatherTrashAndUndo() {
    const fs::path old = scratch.write("old notes.txt", "x");
    vm->setCandidates({shelltest::file(old.string())});
    vm->setSelectedIndex(0);
    vm->handleCommandDelete();
    settle();
    ASSERT_FALSE(fs::exists(old));
    gatherView("trashed");
    vm->setCandidates({});
    vm->toggleActionsMenu();  // nothing selected: the menu offers the undo alone
    ASSERT_TRUE(vm->isActionsMenuOpen());
    gatherView("undo menu");
    vm->toggleActionsMenu();
    ASSERT_TRUE(vm->handleCommandZ());
    settle();
    gatherView("undone");
  }

  void gatherRename() {
    const fs::path draft = scratch.write("draft.txt", "x");
    vm->setCandidates({shelltest::file(draft.string())});
    vm->renameSession().begin(vm->candidates().front());
    gatherView("renaming");
    vm->renameSession().commit();
    settle();
    gatherView("renamed");
  }

  void gatherTray() {
    StatusMenuModel model(/*updaterAvailable=*/true, settings->hotkeyDisplayName());
    StatusTrayIcon tray(
        model,
        [] {
          StatusMenuModel::State state;
          state.isGranted = [](SystemPermission) { return false; };
          state.localAI.state = LocalAIStatus::State::notWorking;
          state.availableVersion = "2.0";
          return state;
        },
        [](StatusMenuModel::Command) {});
    tray.refresh();
    for (const QAction* action : tray.menu().actions()) {
      if (action->isVisible() && !action->isSeparator()) {
        shown("tray", drawnMenuText(action->text()));
        trayTexts.push_back(drawnMenuText(action->text()));
      }
    }
  }

  void gatherOtherWindows() {
    SharingPopover share(scratch.path() / "report.pdf");
    for (const QAction* action : share.actions()) shown("share menu", drawnMenuText(action->text()));
    SettingsWindow settingsWindow(
        {.settings = settings, .shortcuts = std::make_shared<FakeGlobalShortcutManager>(), .showPage = {}},
        router, [] { return 0; });
    for (const QLabel* label : settingsWindow.findChildren<QLabel*>()) shown("settings window", label->text());
    for (const QComboBox* picker : settingsWindow.findChildren<QComboBox*>()) {
      for (int i = 0; i < picker->count(); ++i) shown("settings window", picker->itemText(i));
    }
    for (const SystemToggle toggle : allCases<SystemToggle>()) {
      shown("system toggle", std::string(title(toggle)) + " — " + std::string(subtitle(toggle)));
    }
  }

  storetest::ScratchFolder scratch;
  FileUndoStack undoStack{filestest::realFileOperations()};
  std::unique_ptr<LauncherView> view;
  std::vector<ShownText> texts;
  std::vector<std::string> trayTexts;
};

TEST_F(LinuxTextsTest, everyShownTextSpeaksLinuxAndStoredValuesStay) {
  makeLauncher();
  gatherResults();
  gatherCleanUp();
  gatherTrashAndUndo();
  gatherRename();
  gatherTray();
  gatherOtherWindows();

  ASSERT_GT(texts.size(), 100u);
  for (const ShownText& shownText : texts) {
    for (const std::string& mark : kForeignMarks) {
      EXPECT_EQ(shownText.text.find(mark), std::string::npos)
          << shownText.where << ": \"" << shownText.text << "\" says " << mark;
    }
    EXPECT_FALSE(std::regex_search(shownText.text, kMacWord))
        << shownText.where << ": \"" << shownText.text << "\"";
  }

  // The Linux forms themselves, where the other platform's stood.
  const auto saysSomewhere = [this](const std::string& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const ShownText& t) { return t.text.find(text) != std::string::npos; });
  };
  for (const char* expected :
       {"Actions Ctrl+K", "Show in Files Ctrl+Enter", "Move to Trash Ctrl+Backspace",
        "Open Source Page Alt+Enter", "Open Enter", "· Ctrl+Z to undo", "Preview (Ctrl+Y)",
        "Settings (Ctrl+,)", "Press Enter to Trash", "— Enter to confirm, Esc to cancel",
        "Press Enter again to move the duplicates to Trash", "(Ctrl+, to fix)",
        "Show the preview pane (Ctrl+Y)", "Shift+Alt+Space"}) {
    EXPECT_TRUE(saysSomewhere(expected)) << expected;
  }
  EXPECT_NE(std::find(trayTexts.begin(), trayTexts.end(), "Toggle Orvanta (Alt+Space)"),
            trayTexts.end());
  EXPECT_NE(std::find(trayTexts.begin(), trayTexts.end(), "Privacy & Permissions…"),
            trayTexts.end())
      << "the tray shows the \"&\" itself";

  EXPECT_EQ(settings->hotkeyDisplayName(), "⌥ Space") << "only what is shown changes";
  EXPECT_EQ(UserSettings::kDefaultHotkeyDisplayName, "⌥ Space");
}

// The tray is not reachable on the test display (it has no tray host), so its menu and the
// settings window are drawn here for a person to read: build/artifacts/texts-*.png.
TEST_F(LinuxTextsTest, trayMenuAndSettingsWindowAreDrawnForReading) {
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(MIVORA_ARTIFACTS_DIR)));
  StatusMenuModel model(/*updaterAvailable=*/true, settings->hotkeyDisplayName());
  StatusTrayIcon tray(
      model,
      [] {
        StatusMenuModel::State state;
        state.isGranted = [](SystemPermission) { return true; };
        state.localAI.state = LocalAIStatus::State::notWorking;
        return state;
      },
      [](StatusMenuModel::Command) {});
  tray.refresh();
  tray.menu().adjustSize();
  EXPECT_TRUE(tray.menu().grab().save(QStringLiteral(MIVORA_ARTIFACTS_DIR "/texts-tray-menu.png")));

  SettingsRouter router;
  SettingsWindow settingsWindow(
      {.settings = settings, .shortcuts = std::make_shared<FakeGlobalShortcutManager>(), .showPage = {}},
      router, [] { return 0; });
  EXPECT_TRUE(settingsWindow.grab().save(QStringLiteral(MIVORA_ARTIFACTS_DIR "/texts-settings.png")));
}

TEST_F(LinuxTextsTest, aLineBreakInANameShowsAsAStandInWhileOpeningKeepsTheExactName) {
  makeLauncher();
  SearchCandidate::Fields fields;
  fields.id = "/home/ana/line\nbreak\x07.txt";
  fields.title = "line\nbreak\x07.txt";
  fields.path = Url::fromFilePath(fields.id);
  vm->setCandidates({SearchCandidate(fields)});
  vm->setSelectedIndex(0);

  EXPECT_EQ(view->resultsList().entries().front().row.title(), QStringLiteral("line⏎break␇.txt"));
  EXPECT_EQ(view->previewPane().titleText(), QStringLiteral("line⏎break␇.txt"));
  vm->activateSelected();
  EXPECT_EQ(dispatched, std::vector<std::string>{"/home/ana/line\nbreak\x07.txt"});
}

}  // namespace
}  // namespace mivora
