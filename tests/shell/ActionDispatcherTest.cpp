#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/ActionDispatcher.h"
#include "core/shell/ActionSafetyGuard.h"
#include "core/shell/BrowserTabFocuser.h"
#include "core/shell/CodeEditorLauncher.h"
#include "core/shell/OpenedResultRecorder.h"
#include "core/shell/SystemTogglePerformer.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "files/FileOperationsTestSupport.h"
#include "model/TestSettings.h"
#include "platform/EditorCommands.h"
#include "platform/RecordingHandler.h"
#include "platform/ScopedEnvironment.h"
#include "platform/fake/FakeAccessibilityTree.h"
#include "platform/fake/FakeApplicationLauncher.h"
#include "platform/fake/FakeFileRevealer.h"
#include "platform/fake/FakePasteKeystroke.h"
#include "platform/fake/FakeShortcutRunner.h"
#include "platform/fake/FakeStandardApplications.h"
#include "platform/fake/FakeWindowManager.h"
#include "platform/linux/InMemoryPasteboard.h"
#include "shell/QueuedRunner.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivora::FakeAccessibilityTree;
using FakeElement = mivora::FakeAccessibilityElement;
using shelltest::QueuedRunner;
using mivora::tabButton;
using storetest::ScratchFolder;

class ScriptedTabs final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate& candidate) override {
    attempts.push_back(candidate.id());
    return succeeds;
  }
  bool succeeds = false;
  std::vector<std::string> attempts;
};

class RecordedToggles final : public SystemTogglePerformer {
 public:
  std::optional<std::string> performToggle(SystemToggle toggle) override {
    performed.push_back(toggle);
    return failure;
  }
  std::vector<SystemToggle> performed;
  std::optional<std::string> failure;
};

class RecordedActivity final : public OpenedResultRecorder {
 public:
  void recordOpened(const SearchCandidate& candidate, Date) override {
    opened.push_back(candidate.id());
  }
  std::vector<std::string> opened;
};

class RecordedEditor final : public CodeEditorLauncher {
 public:
  bool open(const fs::path& file, std::int64_t line) override {
    opened.push_back(file.string() + ":" + std::to_string(line));
    return succeeds;
  }
  bool succeeds = true;
  std::vector<std::string> opened;
};

SearchCandidate::Fields fieldsOf(std::string id, SearchCandidateType type) {
  SearchCandidate::Fields fields;
  fields.id = std::move(id);
  fields.type = type;
  fields.title = fields.id;
  return fields;
}

SearchCandidate fileAt(const std::string& path, CandidateMetadata metadata = {}) {
  auto fields = fieldsOf(path, SearchCandidateType::file);
  fields.path = Url::fromFilePath(path);
  fields.metadata = std::move(metadata);
  return SearchCandidate(std::move(fields));
}

SearchCandidate withSourceUrl(SearchCandidateType type, std::string sourceUrl) {
  auto fields = fieldsOf("linked", type);
  fields.sourceUrl = std::move(sourceUrl);
  return SearchCandidate(std::move(fields));
}

SearchCandidate clipping(const std::string& text, SearchCandidateType type) {
  auto fields = fieldsOf("clip", type);
  fields.clipboardContent = text;
  return SearchCandidate(std::move(fields));
}

SearchCandidate withMetadata(SearchCandidateType type, CandidateMetadata metadata) {
  auto fields = fieldsOf("meta", type);
  fields.metadata = std::move(metadata);
  return SearchCandidate(std::move(fields));
}

class ActionDispatcherTest : public ::testing::Test {
 protected:
  ActionDispatcher::Services services() {
    return {
        .mainLoop = &loop_,
        .background = background_.runner(),
        .recordsWriter = recordsWriter_.runner(),
        .clock = std::make_shared<ManualClock>(),
        .store = store_,
        .settings = settings_,
        .purge = &purge_,
        .launcher = launcher_,
        .revealer = revealer_,
        .windows = windows_,
        .pasteboard = pasteboard_,
        .pasteKeystroke = keystroke_,
        .standardApplications = standard_,
        .shortcuts = shortcuts_,
        .tabs = tabs_,
        .toggles = toggles_,
        .activity = activity_,
        .editor = editor_,
        .accessibility = accessibility_,
    };
  }
  ActionDispatcher::Outcome execute(const SearchCandidate& candidate,
                                    SearchAction action = SearchAction::open,
                                    const std::string& query = "notes") {
    return dispatcher_.execute(candidate, action, query);
  }
  std::optional<std::string> pasteboardText() const { return pasteboard_->text(); }
  std::int64_t usageCount(const std::string& id) {
    const auto usage = store_->fetchUsage(id);
    return usage ? usage->openCount : 0;
  }

  ManualMainLoop loop_;
  QueuedRunner background_;
  QueuedRunner recordsWriter_;
  ScratchFolder home_;
  FileUndoStack undoStack_{filestest::realFileOperations()};
  DownloadsPurgeService purge_{filestest::realPurgeServices(home_.path(), undoStack_)};
  std::shared_ptr<MivoraDataStore> store_ =
      std::make_shared<MivoraDataStore>(/*inMemory=*/true, std::make_shared<SystemClock>());
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<FakeApplicationLauncher> launcher_ = std::make_shared<FakeApplicationLauncher>();
  std::shared_ptr<FakeFileRevealer> revealer_ = std::make_shared<FakeFileRevealer>();
  std::shared_ptr<FakeWindowManager> windows_ = std::make_shared<FakeWindowManager>();
  std::shared_ptr<InMemoryPasteboard> pasteboard_ = std::make_shared<InMemoryPasteboard>();
  std::shared_ptr<FakePasteKeystroke> keystroke_ = std::make_shared<FakePasteKeystroke>();
  std::shared_ptr<FakeStandardApplications> standard_ =
      std::make_shared<FakeStandardApplications>();
  std::shared_ptr<FakeShortcutRunner> shortcuts_ = std::make_shared<FakeShortcutRunner>();
  std::shared_ptr<ScriptedTabs> tabs_ = std::make_shared<ScriptedTabs>();
  std::shared_ptr<RecordedToggles> toggles_ = std::make_shared<RecordedToggles>();
  std::shared_ptr<RecordedActivity> activity_ = std::make_shared<RecordedActivity>();
  std::shared_ptr<RecordedEditor> editor_ = std::make_shared<RecordedEditor>();
  std::shared_ptr<FakeAccessibilityTree> accessibility_ =
      std::make_shared<FakeAccessibilityTree>();
  ActionDispatcher dispatcher_{services()};
};

// Recording

// The main loop never writes the records: a store another process holds would hold the panel.
TEST_F(ActionDispatcherTest, aChoiceIsRecordedByTheRecordsWriterNotTheMainLoop) {
  dispatcher_.execute(fileAt("/docs/a.txt"), SearchAction::open, " notes ", /*rank=*/2, "top");
  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{"file:///docs/a.txt"});
  loop_.runPending();
  EXPECT_EQ(usageCount("/docs/a.txt"), 0);

  EXPECT_EQ(recordsWriter_.runAll(), 1);
  EXPECT_EQ(usageCount("/docs/a.txt"), 1);
  const auto choices = store_->fetchChoiceRecords();
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].query, " notes ");  // as typed
  EXPECT_EQ(choices[0].candidateID, "/docs/a.txt");
  EXPECT_EQ(activity_->opened, std::vector<std::string>{"/docs/a.txt"});
}

TEST_F(ActionDispatcherTest, aWebPageIsOpenedButNeverRecorded) {
  execute(withSourceUrl(SearchCandidateType::webPage, "https://example.com/a"));
  recordsWriter_.runAll();

  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(usageCount("linked"), 0);
  EXPECT_TRUE(store_->fetchChoiceRecords().empty());
  EXPECT_TRUE(activity_->opened.empty());
}

TEST_F(ActionDispatcherTest, aBlankQueryRecordsUsageButNoSearchRow) {
  execute(fileAt("/docs/a.txt"), SearchAction::open, " \n\t ");
  recordsWriter_.runAll();
  EXPECT_EQ(usageCount("/docs/a.txt"), 1);
  EXPECT_TRUE(store_->fetchChoiceRecords().empty());
}

TEST_F(ActionDispatcherTest, withLearningAndActivityOffOnlyUsageIsRecorded) {
  settings_->setLearnFromChoices(false);
  settings_->setActivityContextEnabled(false);
  execute(fileAt("/docs/a.txt"));
  recordsWriter_.runAll();
  EXPECT_EQ(usageCount("/docs/a.txt"), 1);
  EXPECT_TRUE(store_->fetchChoiceRecords().empty());
  EXPECT_TRUE(activity_->opened.empty());
}

// Pasteboard

TEST_F(ActionDispatcherTest, aClipboardResultWithAutoPasteIsPastedOnceATenthOfASecondLater) {
  settings_->setAutoPasteClipboard(true);
  execute(clipping("hello", SearchCandidateType::clipboard));
  EXPECT_EQ(pasteboardText(), "hello");

  loop_.runPending();
  loop_.advance(99ms);
  EXPECT_EQ(keystroke_->sent(), 0);
  loop_.advance(1ms);
  EXPECT_EQ(keystroke_->sent(), 1);
  loop_.advance(1s);
  EXPECT_EQ(keystroke_->sent(), 1);
}

TEST_F(ActionDispatcherTest, withoutAutoPasteAClipboardResultIsOnlyCopied) {
  settings_->setAutoPasteClipboard(false);
  execute(clipping("hello", SearchCandidateType::clipboard));
  loop_.advance(1s);
  EXPECT_EQ(pasteboardText(), "hello");
  EXPECT_EQ(keystroke_->sent(), 0);
}

// A search reads only the opening of a long copy; choosing it pastes back the whole text,
// and nothing once the copy has left the history.
TEST_F(ActionDispatcherTest, aLongCopyFromTheHistoryIsPastedBackWhole) {
  settings_->setAutoPasteClipboard(false);
  std::string log;
  for (int line = 0; log.size() < 3'000'000; ++line) {
    log += "line " + std::to_string(line) + " of the copied log, é ü ✓\n";
  }
  log += "the end";
  store_->recordClipboard(log, "Text Editor", std::nullopt, std::nullopt, 100);
  store_->recordClipboard("short copy", std::nullopt, std::nullopt, std::nullopt, 100);
  const auto provider = std::make_shared<ClipboardCandidateProvider>(
      ClipboardCandidateProvider::Services{
          .settings = settings_,
          .store = store_,
          .clock = std::make_shared<SystemClock>(),
          .pasteboard = [this]() -> std::shared_ptr<Pasteboard> { return pasteboard_; }});
  const auto copies = provider->fetchCandidates();
  ASSERT_EQ(copies.size(), 2u);

  execute(copies[1]);
  EXPECT_EQ(pasteboardText(), log);
  execute(copies[0]);
  EXPECT_EQ(pasteboardText(), "short copy");

  ASSERT_TRUE(store_->clearClipboardHistory());
  pasteboard_->setText("copied meanwhile");
  execute(copies[1]);  // never a part of the copy
  EXPECT_EQ(pasteboardText(), "copied meanwhile");
  execute(copies[0]);  // whole in the result itself
  EXPECT_EQ(pasteboardText(), "short copy");
}

TEST_F(ActionDispatcherTest, aCalculationIsCopiedButNeverPasted) {
  settings_->setAutoPasteClipboard(true);
  execute(withMetadata(SearchCandidateType::calculation, {{"calculationResult", "42"}}));
  loop_.advance(1s);
  EXPECT_EQ(pasteboardText(), "42");
  EXPECT_EQ(keystroke_->sent(), 0);
}

// Files

struct LineCase {
  const char* name;
  const char* openWithLine;
  bool editorWorks;
  std::optional<std::string> editorOpened;  // nothing: the editor was not asked
  bool defaultOpened;
};

class ActionDispatcherLineTest : public ActionDispatcherTest,
                                 public ::testing::WithParamInterface<LineCase> {};

TEST_P(ActionDispatcherLineTest, aLineNumberOpensTheEditorElseTheDefaultApplication) {
  const LineCase& row = GetParam();
  editor_->succeeds = row.editorWorks;
  execute(fileAt("/src/main.cpp", {{"openWithLine", row.openWithLine}}));

  const std::vector<std::string> editorCalls =
      row.editorOpened ? std::vector<std::string>{*row.editorOpened} : std::vector<std::string>{};
  EXPECT_EQ(editor_->opened, editorCalls);
  EXPECT_EQ(launcher_->openedUris(),
            row.defaultOpened ? std::vector<std::string>{"file:///src/main.cpp"}
                              : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ActionDispatcherLineTest,
    ::testing::Values(
        LineCase{"digits", "12", true, "/src/main.cpp:12", false},
        LineCase{"plusSign", "+12", true, "/src/main.cpp:12", false},
        LineCase{"minusSign", "-3", true, "/src/main.cpp:-3", false},
        LineCase{"letter", "1a", true, std::nullopt, true},
        LineCase{"empty", "", true, std::nullopt, true},
        LineCase{"twoSigns", "+-1", true, std::nullopt, true},
        LineCase{"signOnly", "+", true, std::nullopt, true},
        LineCase{"beyond64Bits", "9223372036854775808", true, std::nullopt, true},
        LineCase{"editorFails", "12", false, "/src/main.cpp:12", true}),
    rowName);

TEST_F(ActionDispatcherTest, aCodeRowStartsTheEditorFoundOnPathAtItsLine) {
  const fs::path bin = home_.folder("bin");
  const fs::path recorded = home_ / "code.out";
  platformtest::writeRecorder(bin / "code", recorded);
  platformtest::ScopedEnvironment path("PATH", bin.c_str());
  ActionDispatcher::Services live = services();
  live.editor = CodeEditorLauncher::live(platformDefault<EditorCommands>());
  ActionDispatcher dispatcher(live);
  const std::string file = (home_ / "my src" / "x.py").string();

  dispatcher.execute(fileAt(file, {{"openWithLine", "12"}}), SearchAction::open, "q");

  const auto lines = platformtest::recordedLines(recorded);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"--goto", file + ":12"}));
  EXPECT_TRUE(launcher_->openedUris().empty());

  fs::remove(bin / "code");
  dispatcher.execute(fileAt(file, {{"openWithLine", "12"}}), SearchAction::open, "q");
  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{Url::fromFilePath(file).string()})
      << "without an editor the file opens with its default application";
}

TEST_F(ActionDispatcherTest, showInFinderRevealsAFileAndOpenWithUsesTheChosenApplication) {
  execute(fileAt("/docs/a.txt"), SearchAction::showInFinder);
  EXPECT_EQ(revealer_->revealed(), std::vector<fs::path>{"/docs/a.txt"});

  execute(fileAt("/docs/a.txt", {{"openWithAppPath", "/apps/editor.desktop"}}));
  EXPECT_EQ(launcher_->launches(),
            (std::vector<FakeApplicationLauncher::Launch>{
                {"/apps/editor.desktop", {"file:///docs/a.txt"}}}));
  EXPECT_TRUE(launcher_->openedUris().empty());
}

// Links from outside

TEST_F(ActionDispatcherTest, openSourceUrlOpensASafeLinkInsteadOfTheFile) {
  auto fields = fieldsOf("/docs/a.pdf", SearchCandidateType::file);
  fields.path = Url::fromFilePath("/docs/a.pdf");
  fields.sourceUrl = "https://example.com/a.pdf";
  execute(SearchCandidate(std::move(fields)), SearchAction::openSourceUrl);
  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{"https://example.com/a.pdf"});
}

struct UnsafeLinkCase {
  const char* name;
  const char* link;
};

class ActionDispatcherUnsafeLinkTest : public ActionDispatcherTest,
                                       public ::testing::WithParamInterface<UnsafeLinkCase> {};

TEST_P(ActionDispatcherUnsafeLinkTest, anUnsafeLinkOpensNothing) {
  const char* link = GetParam().link;
  execute(withSourceUrl(SearchCandidateType::webPage, link), SearchAction::openSourceUrl);
  execute(withSourceUrl(SearchCandidateType::webPage, link), SearchAction::open);
  EXPECT_TRUE(launcher_->openedUris().empty());
  EXPECT_TRUE(launcher_->launches().empty());
}

TEST_P(ActionDispatcherUnsafeLinkTest, anUnsafeLinkOnAFileIsIgnoredAndTheFileOpens) {
  auto fields = fieldsOf("/docs/a.pdf", SearchCandidateType::file);
  fields.path = Url::fromFilePath("/docs/a.pdf");
  fields.sourceUrl = GetParam().link;
  execute(SearchCandidate(std::move(fields)), SearchAction::openSourceUrl);
  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{"file:///docs/a.pdf"});
}

TEST_P(ActionDispatcherUnsafeLinkTest, anUnsafeEventLinkBringsUpTheCalendar) {
  execute(withSourceUrl(SearchCandidateType::calendarEvent, GetParam().link));
  EXPECT_TRUE(launcher_->openedUris().empty());
  EXPECT_EQ(standard_->calendarOpens(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ActionDispatcherUnsafeLinkTest,
    ::testing::Values(UnsafeLinkCase{"localDesktopFile", "file:///tmp/x.desktop"},
                      UnsafeLinkCase{"schemeHandler", "x-scheme-handler://run"},
                      UnsafeLinkCase{"webLinkWithUserName", "https://user@example.com/"},
                      UnsafeLinkCase{"notALink", "not a url"}),
    rowName);

TEST_F(ActionDispatcherTest, aCalendarEventOpensItsLinkOrElseTheCalendar) {
  execute(withSourceUrl(SearchCandidateType::calendarEvent, "https://meet.example.com/x"));
  EXPECT_EQ(launcher_->openedUris(), std::vector<std::string>{"https://meet.example.com/x"});
  EXPECT_EQ(standard_->calendarOpens(), 0);

  execute(SearchCandidate(fieldsOf("event", SearchCandidateType::calendarEvent)));
  EXPECT_EQ(standard_->calendarOpens(), 1);

  launcher_->failOpens();
  execute(withSourceUrl(SearchCandidateType::calendarEvent, "https://meet.example.com/x"));
  EXPECT_EQ(standard_->calendarOpens(), 2);
}

// Terminal commands

struct TerminalCase {
  const char* name;
  bool hasFolder;
  SearchAction action;
  bool terminalInstalled;
  bool opensTerminal;
};

class ActionDispatcherTerminalTest : public ActionDispatcherTest,
                                     public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(ActionDispatcherTerminalTest, theFolderOpensInATerminalElseTheCommandIsCopied) {
  const TerminalCase& row = GetParam();
  if (!row.terminalInstalled) standard_->removeTerminal();
  auto fields = fieldsOf("cmd", SearchCandidateType::terminalCommand);
  fields.clipboardContent = "make test";
  if (row.hasFolder) fields.path = Url::fromFilePath("/work/project");
  execute(SearchCandidate(std::move(fields)), row.action);

  EXPECT_EQ(standard_->terminalFolders(),
            row.opensTerminal ? std::vector<fs::path>{"/work/project"} : std::vector<fs::path>{});
  EXPECT_EQ(pasteboardText(),
            row.opensTerminal ? std::nullopt : std::optional<std::string>("make test"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ActionDispatcherTerminalTest,
    ::testing::Values(
        TerminalCase{"withFolder", true, SearchAction::open, true, true},
        TerminalCase{"withoutFolder", false, SearchAction::open, true, false},
        TerminalCase{"copyAction", true, SearchAction::copyToClipboard, true, false},
        TerminalCase{"noTerminal", true, SearchAction::open, false, false}),
    rowName);

TEST_F(ActionDispatcherTest, aShellHistoryCloneRowOpensItsFolderAndItsCopyActionCopies) {
  const TerminalHistoryCapability::Clone clone{"/work/quasar", "Telemetry dashboard"};
  const SearchCandidate row = TerminalHistoryCapability::candidate(
      {"git clone /srv/quasar.git", std::nullopt, 1}, clone, Date(), "/home/user",
      *RelativeDateFormatter::makeForUser(RelativeDateFormatter::Units::full));

  execute(row, SearchAction::open);
  EXPECT_EQ(standard_->terminalFolders(), std::vector<fs::path>{"/work/quasar"});
  EXPECT_EQ(pasteboardText(), std::nullopt);

  execute(row, SearchAction::copyToClipboard);
  EXPECT_EQ(standard_->terminalFolders().size(), 1U);
  EXPECT_EQ(pasteboardText(), "git clone /srv/quasar.git");
}

// Toggles and shortcuts

TEST_F(ActionDispatcherTest, aToggleRunsOnTheCallingThreadAndAnswersItsFailure) {
  EXPECT_EQ(execute(withMetadata(SearchCandidateType::systemToggle,
                                 {{"systemToggle", "toggleDarkMode"}}))
                .toggleFailure,
            std::nullopt);
  toggles_->failure = "Couldn\u2019t turn Wi-Fi off: NetworkManager is not running";
  EXPECT_EQ(execute(withMetadata(SearchCandidateType::systemToggle, {{"systemToggle", "wifiOff"}}))
                .toggleFailure,
            toggles_->failure);
  execute(withMetadata(SearchCandidateType::systemToggle, {{"systemToggle", "selfDestruct"}}));
  EXPECT_EQ(toggles_->performed,
            (std::vector<SystemToggle>{SystemToggle::toggleDarkMode, SystemToggle::wifiOff}));
  EXPECT_EQ(background_.runAll(), 0);
}

TEST_F(ActionDispatcherTest, permissionRowsAreHandedToTheMainLoopAndShortcutsToTheBackground) {
  execute(withMetadata(SearchCandidateType::systemToggle,
                       {{"systemToggle", "allowCalendarAccess"}}));
  execute(withMetadata(SearchCandidateType::shortcut, {{"shortcutName", "Backup"}}));
  EXPECT_TRUE(toggles_->performed.empty());
  EXPECT_TRUE(shortcuts_->ran().empty());

  EXPECT_EQ(background_.runAll(), 1);
  loop_.runPending();
  EXPECT_EQ(toggles_->performed, std::vector<SystemToggle>{SystemToggle::allowCalendarAccess});
  EXPECT_EQ(shortcuts_->ran(), std::vector<std::string>{"Backup"});
}

// Applications and windows

TEST_F(ActionDispatcherTest, aRunningApplicationIsActivatedAnotherIsStarted) {
  windows_->setRunning({{"org.gnome.Nautilus", "Files"}});
  auto running = fieldsOf("app::files", SearchCandidateType::application);
  running.appBundleIdentifier = "org.gnome.Nautilus";
  running.path = Url::fromFilePath("/usr/share/applications/org.gnome.Nautilus.desktop");
  auto stopped = running;
  stopped.appBundleIdentifier = "org.gnome.Calculator";
  stopped.path = Url::fromFilePath("/usr/share/applications/org.gnome.Calculator.desktop");

  execute(SearchCandidate(running), SearchAction::showInFinder);
  execute(SearchCandidate(stopped));

  EXPECT_EQ(windows_->requests(), std::vector<std::string>{"activate org.gnome.Nautilus"});
  EXPECT_EQ(launcher_->launches(),
            (std::vector<FakeApplicationLauncher::Launch>{
                {"/usr/share/applications/org.gnome.Calculator.desktop", {}}}));
}

TEST_F(ActionDispatcherTest, aWindowIsFoundByItsApplicationNameAndRaisedByTitle) {
  windows_->setRunning({{"org.gnome.TextEditor", "Text Editor"}});
  windows_->setWindowTitles("org.gnome.TextEditor", {"notes.txt", "todo.txt"});
  auto fields = fieldsOf("window::todo", SearchCandidateType::window);
  fields.originApp = "TEXT EDITOR";
  fields.windowTitle = "todo.txt";
  execute(SearchCandidate(std::move(fields)));

  EXPECT_EQ(windows_->requests(),
            (std::vector<std::string>{"activate org.gnome.TextEditor",
                                      "raise org.gnome.TextEditor: todo.txt"}));
}

class ActionDispatcherBrowserTabTest : public ActionDispatcherTest {
 protected:
  SearchCandidate browserTab() {
    auto fields = fieldsOf("window::tab::mail", SearchCandidateType::window);
    fields.appBundleIdentifier = "firefox";
    fields.metadata = {{"browserTab", "true"}, {"axTabKey", "Mail"}};
    return SearchCandidate(std::move(fields));
  }
};

TEST_F(ActionDispatcherBrowserTabTest, aTabFocusedByScriptEndsTheRequest) {
  tabs_->succeeds = true;
  windows_->setRunning({{"firefox", "Firefox"}});
  execute(browserTab());
  EXPECT_EQ(tabs_->attempts.size(), 1u);
  EXPECT_TRUE(windows_->requests().empty());
}

TEST_F(ActionDispatcherBrowserTabTest, whenScriptsFailTheBrowserIsActivatedAndTheTabPressed) {
  windows_->setRunning({{"firefox", "Firefox"}});
  using A = FakeElement::Attribute;
  const auto root =
      std::make_shared<FakeElement>(FakeElement::Attributes{{A::role, "AXApplication"}});
  const auto tab = root->add({{A::role, "AXTabGroup"}})->add(tabButton("Mail"));
  accessibility_->roots["firefox"] = root;

  execute(browserTab());
  EXPECT_EQ(tabs_->attempts.size(), 2u);  // by script, then again while switching windows
  EXPECT_EQ(windows_->requests(), std::vector<std::string>{"activate firefox"});
  EXPECT_EQ(tab->log, std::vector<std::string>{"press"});
}

TEST_F(ActionDispatcherBrowserTabTest, theTabIsLookedForInItsOwnWindowFirst) {
  windows_->setRunning({{"firefox", "Firefox"}});
  windows_->setWindowTitles("firefox", {"Other", "Work"});
  windows_->setWindows({{.id = 1, .applicationId = "firefox", .title = "Other"},
                        {.id = 2, .applicationId = "firefox", .title = "Work"}});
  using A = FakeElement::Attribute;
  const auto other = std::make_shared<FakeElement>(FakeElement::Attributes{});
  const auto elsewhere = other->add(tabButton("Mail"));
  const auto work = std::make_shared<FakeElement>(FakeElement::Attributes{});
  const auto tab = work->add({{A::role, "AXTabGroup"}})->add(tabButton("Mail"));
  accessibility_->windows = {{1, other}, {2, work}};
  auto candidate = browserTab();
  candidate.metadata()["parentWindowTitle"] = "Work";

  execute(candidate);
  EXPECT_EQ(tab->log, std::vector<std::string>{"press"});
  EXPECT_TRUE(elsewhere->log.empty());
  EXPECT_EQ(windows_->requests(),
            (std::vector<std::string>{"activate firefox", "raise firefox: Work"}));
}

TEST_F(ActionDispatcherBrowserTabTest, withoutAnAccessibilityTreeTheBrowserIsOnlyActivated) {
  windows_->setRunning({{"firefox", "Firefox"}});
  execute(browserTab());
  EXPECT_EQ(windows_->requests(), std::vector<std::string>{"activate firefox"});
}

// The duplicate clean-up

class ActionDispatcherPurgeTest : public ActionDispatcherTest {
 protected:
  fs::path download(const std::string& name, const std::string& contents) {
    return home_.write("Downloads/" + name, contents);
  }
  fs::path staleInstaller(const std::string& name, const std::string& contents) {
    const fs::path file = download(name, contents);
    fs::last_write_time(file, fs::file_time_type::clock::now() - 40 * 24h);
    return file;
  }
  // The summary row as the launcher shows it now.
  SearchCandidate summaryRow() {
    const SearchIntent intent(SearchIntent::Arguments{});
    for (SearchCandidate& row : purge_.generateCandidates("", intent)) {
      if (row.id() == "purge::summary") return row;
    }
    ADD_FAILURE() << "no summary row";
    return SearchCandidate({});
  }
  void writeDuplicates() {
    download("report.pdf", "quarterly numbers");
    download("report (1).pdf", "quarterly numbers");
    download("notes.txt", "minutes");
    download("notes (1).txt", "minutes");
  }
};

TEST_F(ActionDispatcherPurgeTest, theShownDuplicatesGoToTheTrashAsOneUndoStep) {
  writeDuplicates();
  const SearchCandidate summary = summaryRow();
  const auto outcome = execute(summary, SearchAction::purgeDownloads);

  ASSERT_TRUE(outcome.trash);
  EXPECT_EQ(*outcome.trash, (TrashOutcome{.movedCount = 2, .requestedCount = 2}));
  EXPECT_EQ(outcome.trash->purgeMessage(), "Moved the duplicates to Trash · Ctrl+Z to undo");
  EXPECT_FALSE(fs::exists(home_ / "Downloads/report (1).pdf"));
  EXPECT_FALSE(fs::exists(home_ / "Downloads/notes (1).txt"));
  EXPECT_TRUE(fs::exists(home_ / "Downloads/report.pdf"));
  EXPECT_EQ(undoStack_.undoLatestBatch().size(), 2u);
}

TEST_F(ActionDispatcherPurgeTest, whenTheFolderChangedNothingIsMovedAndTheListIsReported) {
  writeDuplicates();
  const SearchCandidate summary = summaryRow();
  download("notes (2).txt", "minutes");  // a new copy the user was not shown

  const auto outcome = execute(summary);
  ASSERT_TRUE(outcome.trash);
  EXPECT_TRUE(outcome.trash->listChanged);
  EXPECT_EQ(outcome.trash->movedCount, 0);
  EXPECT_EQ(outcome.trash->purgeMessage(), std::nullopt);
  EXPECT_TRUE(fs::exists(home_ / "Downloads/report (1).pdf"));
  EXPECT_TRUE(fs::exists(home_ / "Downloads/notes (2).txt"));
}

TEST_F(ActionDispatcherPurgeTest, aRowWithoutShownTargetsMovesNothing) {
  writeDuplicates();
  const auto outcome = execute(withMetadata(SearchCandidateType::systemToggle,
                                            {{"action", "purge_downloads"}}));
  ASSERT_TRUE(outcome.trash);
  EXPECT_TRUE(outcome.trash->listChanged);
  EXPECT_TRUE(fs::exists(home_ / "Downloads/report (1).pdf"));
}

TEST_F(ActionDispatcherPurgeTest, theSummaryNeverTrashesAnInstaller) {
  download("report.pdf", "quarterly numbers");
  download("report (1).pdf", "quarterly numbers");
  staleInstaller("tool.iso", "image");
  staleInstaller("tool (1).iso", "image");
  const auto outcome = execute(summaryRow());

  ASSERT_TRUE(outcome.trash);
  EXPECT_EQ(*outcome.trash, (TrashOutcome{.movedCount = 1, .requestedCount = 1}));
  EXPECT_FALSE(fs::exists(home_ / "Downloads/report (1).pdf"));
  EXPECT_TRUE(fs::exists(home_ / "Downloads/tool (1).iso"));
}

TEST_F(ActionDispatcherPurgeTest, aTrashFileRowMovesItsOneFile) {
  writeDuplicates();
  const fs::path copy = home_ / "Downloads/notes (1).txt";
  const auto outcome = execute(fileAt(copy.string(), {{"action", "trash_file"}}));
  EXPECT_EQ(outcome.trash, (TrashOutcome{.movedCount = 1, .requestedCount = 1}));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(launcher_->openedUris().empty());
}

struct MessageCase {
  const char* name;
  TrashOutcome outcome;
  std::optional<std::string> message;
};

class TrashOutcomeMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(TrashOutcomeMessageTest, theMessageSaysHowManyMoved) {
  EXPECT_EQ(GetParam().outcome.purgeMessage(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrashOutcomeMessageTest,
    ::testing::Values(
        MessageCase{"all", {.movedCount = 3, .requestedCount = 3},
                    "Moved the duplicates to Trash · Ctrl+Z to undo"},
        MessageCase{"some", {.movedCount = 2, .requestedCount = 3},
                    "Moved 2 of 3 duplicates to Trash · Ctrl+Z to undo"},
        MessageCase{"none", {.movedCount = 0, .requestedCount = 3},
                    "Couldn’t move the duplicates to Trash"},
        MessageCase{"listChanged", {.listChanged = true}, std::nullopt}),
    rowName);

// Safety guard

TEST(ActionSafetyGuardTest, onlyThePurgeAndTheCleanUpRowsAreDestructive) {
  EXPECT_TRUE(ActionSafetyGuard::isDestructive(SearchAction::purgeDownloads));
  EXPECT_FALSE(ActionSafetyGuard::isDestructive(SearchAction::open));
  for (const char* value : {"purge_downloads", "trash_file"}) {
    EXPECT_TRUE(ActionSafetyGuard::isDestructive(fileAt("/d/a", {{"action", value}}))) << value;
  }
  EXPECT_FALSE(ActionSafetyGuard::isDestructive(fileAt("/d/a", {{"action", "open"}})));
  EXPECT_FALSE(ActionSafetyGuard::isDestructive(fileAt("/d/a")));
}

}  // namespace
}  // namespace mivora
