#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/files/FileUndoStack.h"
#include "core/model/CandidateId.h"
#include "core/model/MetadataKey.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/shell/OpenedResultRecorder.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/shell/SystemTogglePerformer.h"
#include "core/sources/SystemActionCandidateProvider.h"
#include "core/store/ActivityStore.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/AirDrop.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/PermissionBackend.h"
#include "platform/ProcessRunner.h"
#include "platform/ShortcutRunner.h"
#include "platform/WindowManager.h"
#include "platform/linux/FreedesktopTrash.h"
#include "shell/LauncherViewModelHarness.h"
#include "store/ScratchFolder.h"

namespace mivora::shelltest {
namespace {

namespace fs = std::filesystem;
using Case = ResultAction::Kind::Case;
using Route = MivoraPlan::Route;
using filestest::urlOf;

struct Dispatched {
  std::string candidateId;
  SearchAction action;
  std::optional<std::int64_t> rank;
  std::optional<std::string> topCandidateId;
  bool hasCleanUpAction = false;
};

struct Learned {
  std::string rawQuery;
  Route route;
  friend bool operator==(const Learned&, const Learned&) = default;
};

SearchCandidate purgeRow(const std::string& id) {
  SearchCandidate row = candidate(id, SearchCandidateType::systemToggle);
  if (id == CandidateId::purgeSummary) {
    row.metadata()[std::string(MetadataKey::action)] = "purge_downloads";
  }
  return row;
}

SearchCandidate cleanUpFile(const std::string& path) {
  SearchCandidate row = file(path);
  row.metadata()[std::string(MetadataKey::action)] = "trash_file";
  return row;
}

// The view model with a fake dispatcher, a real executor on real files in a scratch folder,
// and its own undo stack.
class LauncherViewModelCommandsTest : public LauncherViewModelTest {
 protected:
  LauncherViewModel& makeWithCommands() {
    LauncherServices s = services();
    s.dispatch = [this](const SearchCandidate& chosen, SearchAction action, const std::string&,
                        std::optional<std::int64_t> rank,
                        const std::optional<std::string>& topCandidateId) {
      dispatched.push_back({chosen.id(), action, rank, topCandidateId,
                            chosen.metadata().contains(std::string(MetadataKey::action))});
      return dispatchOutcome;
    };
    ResultActionExecutor::Dependencies dependencies;
    dependencies.reindexHook = [] {};
    dependencies.launcher = platformDefault<ApplicationLauncher>();
    dependencies.pasteboard = platformDefault<Pasteboard>();
    dependencies.windows = platformDefault<WindowManager>();
    dependencies.airDrop = platformDefault<AirDrop>();
    dependencies.undoStack = &undoStack;
    dependencies.home = scratch.path();
    dependencies.standardFolders = [](std::string_view) { return std::optional<Url>(); };
    dependencies.chooseFolder = [this](const ResultActionExecutor::FolderRequest&) {
      return chosenFolder;
    };
    s.actions = std::make_shared<const ResultActionExecutor>(std::move(dependencies));
    s.undoStack = &undoStack;
    s.recordRouteExample = [this](const std::string& rawQuery, Route route, Date) {
      learned.push_back({rawQuery, route});
    };
    vm = std::make_unique<LauncherViewModel>(std::move(s), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false,
                                             /*animatesLayout=*/false);
    vm->setDismissHandler([this] { ++dismissals; });
    vm->observe([this](Field field) { ++writes[field]; });
    return *vm;
  }

  // A file of the scratch folder moved to "moved/<name>" at `date`, recorded as a move.
  MoveRecord movedFile(const std::string& name, Date date) {
    const fs::path origin = scratch.write(name, "x");
    const fs::path current = scratch.folder("moved") / name;
    fs::rename(origin, current);
    return MoveRecord{MoveRecord::Kind::move, urlOf(origin), urlOf(current), date};
  }

  bool isBack(const std::string& name) const { return fs::exists(scratch / name); }

  Date secondsAgo(int seconds) const { return clock->now() - std::chrono::seconds(seconds); }

  storetest::ScratchFolder scratch;
  FileUndoStack undoStack{filestest::realFileOperations()};
  ActionDispatcher::Outcome dispatchOutcome;
  std::optional<fs::path> chosenFolder;  // what the folder chooser answers
  std::vector<Dispatched> dispatched;
  std::vector<Learned> learned;
  int dismissals = 0;
};

constexpr std::string_view kPurgePrompt =
    "Press Enter again to move the duplicates to Trash, or Esc to cancel";

// --- Selection ---

TEST_F(LauncherViewModelCommandsTest, arrowsWrapAroundTheRows) {
  struct Row {
    const char* name;
    int start;
    bool down;
    int expected;
  };
  const std::vector<Row> rows = {
      {"down from the last row", 2, true, 0},
      {"up from the first row", 0, false, 2},
      {"down in the middle", 1, true, 2},
      {"up in the middle", 1, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LauncherViewModel& model = makeWithCommands();
    model.setCandidates(numberedFiles("a", 3));
    model.setSelectedIndex(row.start);
    row.down ? model.selectNext() : model.selectPrevious();
    EXPECT_EQ(model.selectedIndex(), row.expected);
  }
}

TEST_F(LauncherViewModelCommandsTest, arrowsInTheOpenMenuWrapAroundItsEntriesOnly) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates(numberedFiles("a", 3));
  model.setSelectedIndex(1);
  model.toggleActionsMenu();
  const int last = static_cast<int>(model.actionsMenuItems().size()) - 1;
  ASSERT_GT(last, 1);
  model.selectPrevious();
  EXPECT_EQ(model.actionsSelectedIndex(), last);
  model.selectNext();
  EXPECT_EQ(model.actionsSelectedIndex(), 0);
  EXPECT_EQ(model.selectedIndex(), 1);
}

// --- Activation ---

TEST_F(LauncherViewModelCommandsTest, returnOpensWithRankAndTopRowLearnsNothingAndHides) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates(numberedFiles("a", 3));
  model.setSelectedIndex(2);
  model.activateSelected();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].candidateId, "/home/ana/a-3.txt");
  EXPECT_EQ(dispatched[0].action, SearchAction::open);
  EXPECT_EQ(dispatched[0].rank, 2);
  EXPECT_EQ(dispatched[0].topCandidateId, "/home/ana/a-1.txt");
  EXPECT_EQ(dismissals, 1);
}

TEST_F(LauncherViewModelCommandsTest, returnWithNoResultsDoesNothing) {
  LauncherViewModel& model = makeWithCommands();
  model.activateSelected();
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(dismissals, 0);
}

TEST_F(LauncherViewModelCommandsTest, purgeSummaryAsksFirstAndReportsWhatWasMoved) {
  struct Row {
    const char* name;
    TrashOutcome trash;
    std::string message;
    bool rowsKept;
  };
  const std::vector<Row> rows = {
      {"all moved", {.movedCount = 3, .requestedCount = 3},
       "Moved the duplicates to Trash · Ctrl+Z to undo", false},
      {"some moved", {.movedCount = 2, .requestedCount = 3},
       "Moved 2 of 3 duplicates to Trash · Ctrl+Z to undo", false},
      {"none moved", {.movedCount = 0, .requestedCount = 3},
       "Couldn’t move the duplicates to Trash", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dispatched.clear();
    writes.clear();
    LauncherViewModel& model = makeWithCommands();
    const Candidates shown = {purgeRow("purge::summary"), purgeRow("purge::file::a"),
                              namedFile("other.txt")};
    model.setCandidates(shown);
    dispatchOutcome = {.trash = row.trash};

    model.activateSelected();
    EXPECT_EQ(model.statusMessage(), kPurgePrompt);
    EXPECT_TRUE(dispatched.empty()) << "the first Return only asks";

    model.activateSelected();
    EXPECT_TRUE(dispatched.empty()) << "the clean-up runs off the main thread";
    EXPECT_EQ(writes[Field::statusMessage], 1) << "only the prompt so far";
    EXPECT_EQ(writes[Field::candidates], 1) << "only the rows set above";

    settle();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].action, SearchAction::purgeDownloads);
    EXPECT_EQ(model.statusMessage(), row.message);
    EXPECT_FALSE(model.isConfirmingPurge());
    EXPECT_EQ(ids(model.candidates()),
              row.rowsKept ? ids(shown) : std::vector<std::string>{"/home/ana/other.txt"});
    EXPECT_EQ(dismissals, 0);
  }
}

TEST_F(LauncherViewModelCommandsTest, anArrowWithdrawsThePurgePromptButEscapeDoesNot) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates({purgeRow("purge::summary"), purgeRow("purge::file::a")});
  dispatchOutcome = {.trash = TrashOutcome{.movedCount = 1, .requestedCount = 1}};
  model.activateSelected();
  model.selectNext();
  model.selectPrevious();
  model.activateSelected();
  EXPECT_TRUE(dispatched.empty()) << "after an arrow Return asks again";

  model.dismiss();
  model.activateSelected();
  settle();
  EXPECT_EQ(dispatched.size(), 1u) << "Escape keeps the confirmation";
}

TEST_F(LauncherViewModelCommandsTest, purgeOfAChangedFolderShowsTheFreshRowsAndAsksAgain) {
  LauncherViewModel& model = makeWithCommands();
  purgeRows = {purgeRow("purge::summary"), purgeRow("purge::file::old")};
  search("clean up downloads");
  ASSERT_EQ(ids(model.candidates()), ids(purgeRows));
  model.activateSelected();

  purgeRows = {purgeRow("purge::summary"), purgeRow("purge::file::new")};
  dispatchOutcome = {.trash = TrashOutcome{.listChanged = true}};
  model.activateSelected();
  settle();
  loop.advance(std::chrono::milliseconds(15));
  settle();

  EXPECT_EQ(ids(model.candidates()), ids(purgeRows));
  EXPECT_FALSE(model.isConfirmingPurge());
  model.activateSelected();
  EXPECT_EQ(model.statusMessage(), kPurgePrompt);
}

// A clean-up that ends after the user typed something else only reports; the rows shown
// belong to the newer query.
TEST_F(LauncherViewModelCommandsTest, cleanUpEndingAfterTheQueryChangedOnlyReports) {
  struct Row {
    const char* name;
    SearchCandidate chosen;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"duplicates", purgeRow("purge::summary"), "Moved the duplicates to Trash · Ctrl+Z to undo"},
      {"one file", cleanUpFile("/home/ana/a.dmg"), "Moved to Trash"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LauncherViewModel& model = makeWithCommands();
    const Candidates shown = {row.chosen, purgeRow("purge::file::a")};
    model.setCandidates(shown);
    dispatchOutcome = {.trash = TrashOutcome{.movedCount = 1, .requestedCount = 1}};
    if (row.chosen.id() == CandidateId::purgeSummary) model.activateSelected();
    model.activateSelected();

    model.setQuery("report");  // its search waits for the debounce
    background.runAll();
    loop.runPending();
    EXPECT_EQ(model.statusMessage(), row.message);
    EXPECT_EQ(ids(model.candidates()), ids(shown));
  }
}

TEST_F(LauncherViewModelCommandsTest, cleanUpFileRowTrashesOnReturnAndRevealsOnCommandReturn) {
  LauncherViewModel& model = makeWithCommands();
  const Candidates rows = {cleanUpFile("/home/ana/a.dmg"), cleanUpFile("/home/ana/b.dmg")};
  model.setCandidates(rows);
  model.setSelectedIndex(1);

  model.showSelectedInFinder();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].action, SearchAction::showInFinder);
  EXPECT_FALSE(dispatched[0].hasCleanUpAction) << "revealed as a plain file";
  EXPECT_EQ(model.candidates().size(), 2u);

  dispatchOutcome = {.trash = TrashOutcome{.movedCount = 0, .requestedCount = 1}};
  model.activateSelected();
  settle();
  EXPECT_EQ(model.statusMessage(), "Couldn’t move “b.dmg” to the Trash");
  EXPECT_EQ(model.candidates().size(), 2u);

  dispatchOutcome = {.trash = TrashOutcome{.movedCount = 1, .requestedCount = 1}};
  writes.clear();
  model.activateSelected();
  EXPECT_EQ(dispatched.size(), 2u) << "the trashing runs off the main thread";
  EXPECT_TRUE(writes.empty()) << "nothing changes before it has run";
  settle();
  ASSERT_EQ(dispatched.size(), 3u);
  EXPECT_TRUE(dispatched[2].hasCleanUpAction);
  EXPECT_EQ(model.statusMessage(), "Moved to Trash");
  EXPECT_EQ(ids(model.candidates()), std::vector<std::string>{"/home/ana/a.dmg"});
  EXPECT_EQ(model.selectedIndex(), 0) << "the new last row";
}

// --- Empty Trash ---

constexpr std::string_view kEmptyTrashPrompt =
    "Press Enter again to empty the Trash, or Esc to cancel";
constexpr std::string_view kEmptyTrashId = "toggle:emptyTrash";

// The Empty Trash row as the system actions source offers it.
SearchCandidate emptyTrashRow() {
  const auto rows =
      SystemActionCandidateProvider(platformDefault<ShortcutRunner>(),
                                    std::make_shared<SystemClock>())
          .fetchCandidates(SearchIntent({.rawQuery = "empty trash"}));
  const auto row = std::ranges::find(rows, kEmptyTrashId, &SearchCandidate::id);
  return row == rows.end() ? candidate("no Empty Trash row", SearchCandidateType::systemToggle)
                           : *row;
}

int indexOf(const LauncherViewModel& model, std::string_view id) {
  const auto& rows = model.candidates();
  return static_cast<int>(std::ranges::find(rows, id, &SearchCandidate::id) - rows.begin());
}

TEST_F(LauncherViewModelCommandsTest, emptyTrashAsksFirstAndTheSecondReturnOrClickRunsIt) {
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "click" : "Return");
    dispatched.clear();
    dismissals = 0;
    LauncherViewModel& model = makeWithCommands();
    model.setCandidates({emptyTrashRow(), namedFile("trash-can.txt")});
    const auto activate = [&] {
      if (click) model.setSelectedIndex(0);  // what a click on the row does
      model.activateSelected();
    };

    activate();
    EXPECT_EQ(model.statusMessage(), kEmptyTrashPrompt);
    EXPECT_EQ(model.confirmingRowId(), std::string(kEmptyTrashId));
    EXPECT_TRUE(dispatched.empty()) << "the first activation only asks";
    EXPECT_EQ(dismissals, 0);

    activate();
    settle();  // the toggle runs off the main thread
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].candidateId, kEmptyTrashId);
    EXPECT_FALSE(model.confirmingRowId());
    EXPECT_EQ(dismissals, 1);
  }
}

// Ctrl+K's "Run" on the row is its Return: the same question first.
TEST_F(LauncherViewModelCommandsTest, runInTheActionsMenuAsksTheEmptyTrashQuestionToo) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates({emptyTrashRow(), namedFile("trash-can.txt")});
  model.setSelectedIndex(0);
  model.toggleActionsMenu();
  ASSERT_TRUE(model.isActionsMenuOpen());
  ASSERT_EQ(model.actionsMenuItems().front().title(), "Run");

  model.activateSelected();
  settle();
  EXPECT_TRUE(dispatched.empty()) << "Run only asked";
  EXPECT_EQ(model.statusMessage(), kEmptyTrashPrompt);
  EXPECT_FALSE(model.isActionsMenuOpen());

  model.activateSelected();
  settle();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].candidateId, kEmptyTrashId);
  EXPECT_EQ(dismissals, 1);
}

// A toggle that could not be done keeps the launcher open and says why in its status line.
TEST_F(LauncherViewModelCommandsTest, aFailedToggleSaysWhyInTheStatusLineAndTheLauncherStays) {
  LauncherViewModel& model = makeWithCommands();
  SearchCandidate wifiOff = candidate("toggle:wifiOff", SearchCandidateType::systemToggle);
  wifiOff.metadata()[std::string(MetadataKey::systemToggle)] = "wifiOff";
  model.setCandidates({wifiOff});
  dispatchOutcome = {.toggleFailure = "Couldn\u2019t turn Wi-Fi off: NetworkManager is not running"};

  model.activateSelected();
  EXPECT_TRUE(dispatched.empty()) << "the tool runs off the main thread";
  settle();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(model.statusMessage(), "Couldn\u2019t turn Wi-Fi off: NetworkManager is not running");
  EXPECT_EQ(dismissals, 0);

  dispatchOutcome = {};
  model.activateSelected();
  settle();
  EXPECT_EQ(dismissals, 1) << "a toggle that was done closes the launcher";
}

TEST_F(LauncherViewModelCommandsTest, escapeAnotherRowOrANewQueryWithdrawsTheEmptyTrashQuestion) {
  struct Row {
    const char* name;
    std::function<void(LauncherViewModel&)> act;
    bool searches;  // the new search writes its own status line
  };
  const std::vector<Row> rows = {
      {"Escape", [](LauncherViewModel& model) { model.dismiss(); }, false},
      {"an arrow and back",
       [](LauncherViewModel& model) {
         model.selectNext();
         model.selectPrevious();
       },
       false},
      {"a click on another row",
       [](LauncherViewModel& model) {
         model.setSelectedIndex(indexOf(model, kEmptyTrashId) == 0 ? 1 : 0);
       },
       false},
      {"a new query", [this](LauncherViewModel&) { search("empty the trash"); }, true},
  };
  rowsFor["empty trash"] = rowsFor["empty the trash"] = {emptyTrashRow(),
                                                         namedFile("trash-can.txt")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dispatched.clear();
    LauncherViewModel& model = makeWithCommands();
    search("empty trash");
    ASSERT_LT(indexOf(model, kEmptyTrashId), static_cast<int>(model.candidates().size()));
    model.setSelectedIndex(indexOf(model, kEmptyTrashId));
    const std::string statusBefore = model.statusMessage();
    model.activateSelected();
    ASSERT_EQ(model.statusMessage(), kEmptyTrashPrompt);

    row.act(model);
    EXPECT_FALSE(model.confirmingRowId());
    EXPECT_NE(model.statusMessage(), kEmptyTrashPrompt);
    if (!row.searches) {
      EXPECT_EQ(model.statusMessage(), statusBefore) << "the prompt gives the line back";
    }

    model.setSelectedIndex(indexOf(model, kEmptyTrashId));
    model.activateSelected();
    EXPECT_TRUE(dispatched.empty()) << "the next Return asks again";
    EXPECT_EQ(model.statusMessage(), kEmptyTrashPrompt);
  }
}

// The real pieces below the view model: the dispatcher, the system action executor and the
// freedesktop Trash of the temporary home.
TEST_F(LauncherViewModelCommandsTest, emptyTrashEmptiesTheHomeTrashOnlyOnTheSecondReturn) {
  // No mount tops: the Trash folders of the machine's own volumes stay out of the test.
  const auto trash =
      std::make_shared<FreedesktopTrash>([] { return std::vector<fs::path>{}; });
  const fs::path homeTrash = paths::xdgDataHome() / "Trash";
  fs::remove_all(homeTrash);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    ASSERT_TRUE(trash->moveToTrash(scratch.write(name, "x")));
  }
  const auto itemsIn = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  ASSERT_EQ(itemsIn(homeTrash / "files"), 3);
  ActionDispatcher dispatcher({
      .mainLoop = &loop,
      .background = background.runner(),
      .recordsWriter = background.runner(),
      .clock = clock,
      .store = std::make_shared<MivoraDataStore>(/*inMemory=*/true, clock),
      .settings = settings,
      .toggles = SystemTogglePerformer::standard(
          SystemActionExecutor::standard({.runner = platformDefault<ProcessRunner>(),
                                          .permissions = platformDefault<PermissionBackend>(),
                                          .trash = trash},
                                         settings)),
      .activity = OpenedResultRecorder::into(std::make_shared<ActivityHistory>(
          scratch.folder("history") / "ring", 16,
          std::make_shared<EvidenceIndex>(scratch / "history/evidence.sqlite"),
          std::make_shared<ActivityStore>(scratch / "history/activity.sqlite")),
          settings),
  });
  LauncherServices s = services();
  s.dispatch = [&dispatcher](const SearchCandidate& chosen, SearchAction action,
                             const std::string& query, std::optional<std::int64_t> rank,
                             const std::optional<std::string>& topCandidateId) {
    return dispatcher.execute(chosen, action, query, rank, topCandidateId);
  };
  vm = std::make_unique<LauncherViewModel>(std::move(s), /*onDismiss=*/nullptr,
                                           /*startsBackgroundWork=*/false,
                                           /*animatesLayout=*/false);
  vm->setCandidates({emptyTrashRow()});

  vm->activateSelected();
  settle();
  EXPECT_EQ(vm->statusMessage(), kEmptyTrashPrompt);
  EXPECT_EQ(itemsIn(homeTrash / "files"), 3);
  EXPECT_EQ(itemsIn(homeTrash / "info"), 3);

  vm->activateSelected();
  settle();
  EXPECT_EQ(itemsIn(homeTrash / "files"), 0);
  EXPECT_EQ(itemsIn(homeTrash / "info"), 0);
}

TEST_F(LauncherViewModelCommandsTest, commandDeleteOnAnApplicationSaysOnlyFiles) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates({app("app::notes", "Notes", "/usr/share/applications/notes.desktop")});
  model.handleCommandDelete();
  settle();
  EXPECT_EQ(model.statusMessage(), "Only files can be moved to the Trash from here");
  EXPECT_EQ(model.candidates().size(), 1u);
}

TEST_F(LauncherViewModelCommandsTest, commandDeleteOnAFileTrashesItAndDropsItsRow) {
  LauncherViewModel& model = makeWithCommands();
  const fs::path doomed = scratch.write("old.txt", "x");
  model.setCandidates({namedFile("keep.txt"), file(doomed.string())});
  model.setSelectedIndex(1);
  model.handleCommandDelete();
  EXPECT_TRUE(fs::exists(doomed)) << "the trashing runs off the main thread";
  EXPECT_EQ(model.candidates().size(), 2u) << "its row stays until it has run";
  settle();
  EXPECT_FALSE(fs::exists(doomed));
  EXPECT_EQ(model.statusMessage(), "Moved “" + doomed.string() + "” to Trash · Ctrl+Z to undo");
  EXPECT_EQ(ids(model.candidates()), std::vector<std::string>{"/home/ana/keep.txt"});
  EXPECT_EQ(model.selectedIndex(), 0);
  EXPECT_EQ(dismissals, 0);
}

// The panel moves on while a file is trashed off the main thread: a rename begun meanwhile
// keeps the name being typed and its hint, and an undo asked for meanwhile undoes that trashing.
TEST_F(LauncherViewModelCommandsTest, aChangeThatEndsLateLeavesARenameBegunMeanwhileAlone) {
  LauncherViewModel& model = makeWithCommands();
  const fs::path doomed = scratch.write("old.txt", "x");
  const fs::path report = scratch.write("report.pdf", "x");
  model.setQuery("old");
  model.setCandidates({file(doomed.string()), file(report.string())});
  model.setSelectedIndex(0);
  model.handleCommandDelete();
  EXPECT_TRUE(model.handleCommandZ()) << "an undo waits for the trashing before it";
  model.commands().apply(ActionOutcome::followUp(ActionOutcome::Next::rename()),
                         model.candidates()[1]);
  const std::string hint = model.statusMessage();
  settle();

  EXPECT_TRUE(fs::exists(doomed)) << "trashed, then put back";
  EXPECT_TRUE(model.isRenaming());
  EXPECT_EQ(model.query(), "report.pdf");
  EXPECT_EQ(model.statusMessage(), hint);
  EXPECT_EQ(fetchedQueries, std::vector<std::string>{}) << "the name being typed is not searched";
}

TEST_F(LauncherViewModelCommandsTest, optionReturnOpensOnlyAParsableSourcePage) {
  LauncherViewModel& model = makeWithCommands();
  SearchCandidate::Fields fields;
  fields.id = "/home/ana/paper.pdf";
  fields.title = "paper.pdf";
  model.setCandidates({SearchCandidate(fields)});
  model.handleOptionReturn();
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(dismissals, 0);

  fields.sourceUrl = "file:///tmp/x.desktop";  // outside data never launches a handler
  model.setCandidates({SearchCandidate(fields)});
  model.handleOptionReturn();
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(dismissals, 0);

  fields.sourceUrl = "https://example.org/paper";
  model.setCandidates({SearchCandidate(fields)});
  model.handleOptionReturn();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].action, SearchAction::openSourceUrl);
  EXPECT_EQ(dismissals, 1);
  EXPECT_TRUE(learned.empty());
}

TEST_F(LauncherViewModelCommandsTest, togglePreviewFlipsTheStoredSetting) {
  LauncherViewModel& model = makeWithCommands();
  const bool before = model.previewVisible();
  model.togglePreview();
  EXPECT_EQ(model.previewVisible(), !before);
  EXPECT_EQ(settings->previewPaneEnabled(), !before);
  model.togglePreview();
  EXPECT_EQ(settings->previewPaneEnabled(), before);
}

// The preview hook prepares the selected row's preview while the pane is shown and stops what
// it prepares once told the pane is hidden: hiding the pane tells it, so a slow document's
// drawing does not go on unseen.
TEST_F(LauncherViewModelCommandsTest, hidingThePreviewPaneTellsThePreviewToStop) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates(numberedFiles("a", 2));
  std::vector<bool> paneShownWhenAsked;
  model.hooks.schedulePreview = [&paneShownWhenAsked](LauncherViewModel& asked) {
    paneShownWhenAsked.push_back(asked.previewVisible());
  };
  if (model.previewVisible()) model.togglePreview();
  paneShownWhenAsked.clear();

  model.togglePreview();
  ASSERT_EQ(paneShownWhenAsked, std::vector<bool>{true});
  model.togglePreview();
  EXPECT_EQ(paneShownWhenAsked, (std::vector<bool>{true, false}));
}

// --- Undo ---

TEST_F(LauncherViewModelCommandsTest, commandZUndoesTheNewestBatchOrARecentSingleChange) {
  struct Row {
    const char* name;
    int batchAgeSeconds;   // negative: no batch
    int singleAgeSeconds;  // negative: no single move
    bool batchFilesExist;
    bool handled;
    bool singleBack;
    bool batchBack;
    std::string message;  // empty: not checked
  };
  const std::vector<Row> rows = {
      {"a move a minute old", -1, 60, true, true, true, false, ""},
      {"a move three minutes old", -1, 180, true, false, false, false, ""},
      {"an old batch, then a newer move", 3 * 3600, 60, true, true, true, false, ""},
      {"a batch hours old and newest", 3 * 3600, -1, true, true, false, true,
       "Restored 2 files from Trash"},
      {"a batch whose files are gone", 3 * 3600, -1, false, true, false, false,
       "Couldn’t restore the files"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    undoStack.removeAll();
    LauncherViewModel& model = makeWithCommands();
    if (row.batchAgeSeconds >= 0) {
      std::vector<MoveRecord> batch = {movedFile("b1", secondsAgo(row.batchAgeSeconds)),
                                       movedFile("b2", secondsAgo(row.batchAgeSeconds))};
      if (!row.batchFilesExist) fs::remove_all(scratch / "moved");
      undoStack.recordBatch(batch);
    }
    if (row.singleAgeSeconds >= 0) {
      undoStack.record(movedFile("s", secondsAgo(row.singleAgeSeconds)));
    }

    EXPECT_EQ(model.handleCommandZ(), row.handled);
    settle();
    if (row.singleAgeSeconds >= 0) {
      EXPECT_EQ(isBack("s"), row.singleBack);
    }
    if (row.batchAgeSeconds >= 0) {
      EXPECT_EQ(isBack("b1") && isBack("b2"), row.batchBack);
    }
    if (!row.message.empty()) {
      EXPECT_EQ(model.statusMessage(), row.message);
    }
    fs::remove_all(scratch.path());
    fs::create_directories(scratch.path());
  }
}

TEST_F(LauncherViewModelCommandsTest, commandZIsLeftToTheFieldWhileRenaming) {
  LauncherViewModel& model = makeWithCommands();
  undoStack.record(movedFile("s", secondsAgo(10)));
  model.setCandidates({namedFile("x.txt")});
  model.commands().apply(ActionOutcome::followUp(ActionOutcome::Next::rename()),
                         model.candidates()[0]);
  EXPECT_FALSE(model.handleCommandZ());
  EXPECT_FALSE(isBack("s"));
}

// --- Actions menu ---

TEST_F(LauncherViewModelCommandsTest, commandKWithoutSelectionOffersOnlyUndoOfAnyAge) {
  LauncherViewModel& model = makeWithCommands();
  model.toggleActionsMenu();
  EXPECT_FALSE(model.isActionsMenuOpen()) << "nothing to undo, nothing opens";

  undoStack.record(movedFile("s", secondsAgo(3600)));
  model.toggleActionsMenu();
  EXPECT_EQ(model.actionsMenuTitle(), "Undo");
  ASSERT_EQ(model.actionsMenuItems().size(), 1u);
  EXPECT_EQ(model.actionsMenuItems()[0].kind().value(), Case::undoLast);

  model.activateSelected();
  EXPECT_FALSE(model.isActionsMenuOpen());
  settle();
  EXPECT_TRUE(isBack("s"));
}

TEST_F(LauncherViewModelCommandsTest, chooseFolderAsksOnTheMainThreadAndMovesOffIt) {
  LauncherViewModel& model = makeWithCommands();
  const fs::path report = scratch.write("report.pdf", "x");
  chosenFolder = scratch.folder("Archive");
  model.setCandidates({file(report.string())});
  const auto choose = [&model](Case kind) {
    const std::vector<ResultAction> items = model.actionsMenuItems();
    const auto found = std::find_if(items.begin(), items.end(), [kind](const ResultAction& item) {
      return item.kind().value() == kind;
    });
    ASSERT_NE(found, items.end());
    model.setActionsSelectedIndex(static_cast<int>(found - items.begin()));
    model.activateSelected();
  };
  model.toggleActionsMenu();
  choose(Case::moveToMenu);
  choose(Case::chooseFolder);

  EXPECT_FALSE(model.isActionsMenuOpen());
  EXPECT_TRUE(fs::exists(report)) << "the move runs off the main thread";
  settle();
  EXPECT_FALSE(fs::exists(report));
  EXPECT_TRUE(fs::exists(*chosenFolder / "report.pdf"));
}

TEST_F(LauncherViewModelCommandsTest, commandKOnAResultWithoutActionsSaysSo) {
  LauncherViewModel& model = makeWithCommands();
  model.setCandidates({purgeRow("purge::summary")});
  model.toggleActionsMenu();
  EXPECT_FALSE(model.isActionsMenuOpen());
  EXPECT_EQ(model.statusMessage(), "No actions for this result");
}

TEST_F(LauncherViewModelCommandsTest, submenuPushesAndEscapeGoesBackThenCloses) {
  LauncherViewModel& model = makeWithCommands();
  const fs::path report = scratch.write("report.pdf", "x");
  model.setCandidates({file(report.string())});
  model.toggleActionsMenu();
  const std::string title = model.actionsMenuTitle();
  const std::vector<ResultAction> top = model.actionsMenuItems();
  const auto moveTo = std::find_if(top.begin(), top.end(), [](const ResultAction& action) {
    return action.kind().value() == Case::moveToMenu;
  });
  ASSERT_NE(moveTo, top.end());
  model.setActionsSelectedIndex(static_cast<int>(moveTo - top.begin()));
  const std::string status = model.statusMessage();

  model.activateSelected();
  ASSERT_EQ(model.actionsMenu().stack().size(), 1u);
  EXPECT_EQ(model.actionsMenu().stack()[0].title, title);
  EXPECT_NE(model.actionsMenuItems(), top);
  EXPECT_EQ(model.actionsSelectedIndex(), 0);
  EXPECT_EQ(model.statusMessage(), status);

  model.dismiss();
  EXPECT_EQ(model.actionsMenuItems(), top);
  EXPECT_EQ(model.actionsSelectedIndex(), 0);
  model.dismiss();
  EXPECT_FALSE(model.isActionsMenuOpen());
  EXPECT_EQ(dismissals, 0);

  model.toggleActionsMenu();
  model.toggleActionsMenu();
  EXPECT_FALSE(model.isActionsMenuOpen()) << "⌘K twice closes";
}

// --- Rename ---

class RenameTest : public LauncherViewModelCommandsTest {
 protected:
  // Starts renaming the file through its actions menu, with "old query" typed before.
  LauncherViewModel& renaming(const SearchCandidate& target) {
    LauncherViewModel& model = makeWithCommands();
    model.setQuery("old query");
    model.setCandidates({target, namedFile("other.txt")});
    if (!target.path()) {
      // No menu offers renaming a result without a file; an outcome still may ask for it.
      model.commands().apply(ActionOutcome::followUp(ActionOutcome::Next::rename()), target);
      return model;
    }
    model.toggleActionsMenu();
    const auto& items = model.actionsMenuItems();
    const auto rename = std::find_if(items.begin(), items.end(), [](const ResultAction& action) {
      return action.kind().value() == Case::rename;
    });
    EXPECT_NE(rename, items.end());
    model.setActionsSelectedIndex(static_cast<int>(rename - items.begin()));
    model.activateSelected();
    return model;
  }

  SearchCandidate report() {
    const fs::path path = scratch.write("report.pdf", "x");
    SearchCandidate::Fields fields;
    fields.id = path.string();
    fields.title = "Report";
    fields.path = urlOf(path);
    return SearchCandidate(std::move(fields));
  }
};

TEST_F(RenameTest, fieldHoldsTheFileNameAndStatusNamesTheTitle) {
  LauncherViewModel& model = renaming(report());
  EXPECT_TRUE(model.isRenaming());
  EXPECT_FALSE(model.isActionsMenuOpen());
  EXPECT_EQ(model.query(), "report.pdf");
  EXPECT_EQ(model.statusMessage(), "Renaming “Report” — Enter to confirm, Esc to cancel");
  EXPECT_EQ(model.primaryActionTitle(), "Rename");
}

TEST_F(RenameTest, successRestoresTheQueryRemovesTheRowAndSearchesAgain) {
  const SearchCandidate target = report();
  LauncherViewModel& model = renaming(target);
  model.setQuery("summary.pdf");
  model.activateSelected();
  EXPECT_TRUE(model.isRenaming()) << "the renaming runs off the main thread";
  model.activateSelected();  // a second Return while it runs renames nothing more
  settle();
  EXPECT_TRUE(fs::exists(scratch / "summary.pdf"));
  EXPECT_FALSE(model.isRenaming());
  EXPECT_EQ(model.query(), "old query");
  EXPECT_EQ(ids(model.candidates()), std::vector<std::string>{"/home/ana/other.txt"});
  EXPECT_EQ(model.statusMessage(), "Searching…");
  EXPECT_TRUE(model.isSearching());
}

TEST_F(RenameTest, failuresKeepRenamingWithTheReason) {
  struct Row {
    const char* name;
    bool withPath;
    std::string typed;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"no path", false, "x.txt", "Nothing to rename"},
      {"an empty name", true, "", "A name can’t be empty"},
      {"a name that is taken", true, "other.pdf", "“other.pdf” already exists here"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scratch.write("other.pdf", "y");
    SearchCandidate target = report();
    if (!row.withPath) target = candidate("clip::1", SearchCandidateType::file);
    LauncherViewModel& model = renaming(target);
    if (!row.withPath) {
      EXPECT_EQ(model.query(), "clip::1") << "the title stands in";
    }
    model.setQuery(row.typed);
    model.activateSelected();
    settle();
    EXPECT_TRUE(model.isRenaming());
    EXPECT_EQ(model.query(), row.typed);
    EXPECT_EQ(model.statusMessage(), row.message);
  }
}

TEST_F(RenameTest, escapeWhileTheRenameRunsEndsTheSessionAndANewOneCommits) {
  LauncherViewModel& model = renaming(report());
  model.setQuery("summary.pdf");
  model.activateSelected();
  model.dismiss();
  EXPECT_FALSE(model.isRenaming());
  settle();
  EXPECT_TRUE(fs::exists(scratch / "summary.pdf")) << "the rename under way still happened";
  EXPECT_EQ(model.query(), "old query");

  const fs::path notes = scratch.write("notes.txt", "x");
  model.setCandidates({file(notes.string())});
  model.commands().apply(ActionOutcome::followUp(ActionOutcome::Next::rename()),
                         model.candidates()[0]);
  model.setQuery("minutes.txt");
  model.activateSelected();
  settle();
  EXPECT_TRUE(fs::exists(scratch / "minutes.txt"));
  EXPECT_FALSE(model.isRenaming());
}

TEST_F(RenameTest, escapeCancelsAndRestoresTheQuery) {
  LauncherViewModel& model = renaming(report());
  model.dismiss();
  EXPECT_FALSE(model.isRenaming());
  EXPECT_EQ(model.query(), "old query");
  EXPECT_EQ(model.statusMessage(), "Rename cancelled");
  EXPECT_TRUE(fs::exists(scratch / "report.pdf"));
  EXPECT_EQ(dismissals, 0);
}

// --- Route learning ---

TEST_F(LauncherViewModelCommandsTest, choiceForAnUnroutedQueryTeachesTheResultsRoute) {
  auto folder = [](const std::string& id, std::optional<std::string> projectRoot) {
    SearchCandidate result = file(id);
    result.metadata()[std::string(MetadataKey::isDir)] = "true";
    if (projectRoot) result.metadata()[std::string(MetadataKey::projectRoot)] = *projectRoot;
    return result;
  };
  struct Row {
    const char* name;
    SearchCandidate chosen;
    std::optional<Route> learnedRoute;
  };
  const std::vector<Row> rows = {
      {"a file", file("/home/ana/a.txt"), Route::files},
      {"a folder", folder("/home/ana/docs", std::nullopt), Route::folders},
      {"a project's root", folder("/home/ana/mivora", "/home/ana/mivora"), Route::projects},
      {"a folder inside a project", folder("/home/ana/mivora/src", "/home/ana/mivora"),
       Route::folders},
      {"an application", app("app::notes", "Notes", "/x/notes.desktop"), Route::apps},
      {"a window", candidate("win::1", SearchCandidateType::window), Route::windows},
      {"a clipboard entry", candidate("clip::1", SearchCandidateType::clipboard),
       Route::clipboard},
      {"a web page", candidate("https://x.org", SearchCandidateType::webPage), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    learned.clear();
    LauncherViewModel& model = makeWithCommands();
    MivoraPlan plan;
    plan.route = Route::any;
    plan.rawQuery = "that thing";
    planOf = [plan](std::string_view) { return plan; };
    search(plan.rawQuery);
    model.setCandidates({row.chosen});
    model.activateSelected();
    background.runAll();
    if (row.learnedRoute) {
      EXPECT_EQ(learned, (std::vector<Learned>{{"that thing", *row.learnedRoute}}));
    } else {
      EXPECT_TRUE(learned.empty());
    }
  }
}

TEST_F(LauncherViewModelCommandsTest, nothingIsLearnedForRoutedQueriesOrWithLearningOff) {
  struct Row {
    const char* name;
    Route route;
    std::string planner;
    bool learning;
  };
  const std::vector<Row> rows = {
      {"a routed query", Route::files, std::string(MivoraPlan::kFastPlanner), true},
      {"a model's plan", Route::any, "model", true},
      {"learning off", Route::any, std::string(MivoraPlan::kFastPlanner), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LauncherViewModel& model = makeWithCommands();
    settings->setLearnFromChoices(row.learning);
    MivoraPlan plan;
    plan.route = row.route;
    plan.planner = row.planner;
    plan.rawQuery = "that thing";
    planOf = [plan](std::string_view) { return plan; };
    search(plan.rawQuery);
    model.setCandidates({file("/home/ana/a.txt")});
    model.activateSelected();
    background.runAll();
    EXPECT_TRUE(learned.empty());
  }
}

}  // namespace
}  // namespace mivora::shelltest
