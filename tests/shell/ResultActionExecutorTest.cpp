#include "core/shell/ResultActionExecutor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files/FileOperations.h"
#include "core/files/FileUndoStack.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/fake/FakeAirDrop.h"
#include "platform/fake/FakeApplicationLauncher.h"
#include "platform/fake/FakeWindowManager.h"
#include "platform/linux/InMemoryPasteboard.h"
#include "store/ScratchFolder.h"

namespace mivora {

// Failure output in words rather than bytes.
void PrintTo(const ActionOutcome& outcome, std::ostream* out) {
  *out << "{message=" << outcome.message.value_or("-") << " close=" << outcome.closeLauncher
       << " removed=" << outcome.removedCandidateId.value_or("-")
       << " refresh=" << outcome.refreshResults << " failed=" << outcome.failed << " next=";
  if (!outcome.next) {
    *out << "-";
  } else if (outcome.next->kind() == ActionOutcome::Next::Kind::rename) {
    *out << "rename";
  } else {
    *out << "submenu \"" << outcome.next->title() << "\" (" << outcome.next->items().size()
         << " entries)";
  }
  *out << "}";
}

namespace {

namespace fs = std::filesystem;
using Case = ResultAction::Kind::Case;
using Kind = ResultAction::Kind;
using Next = ActionOutcome::Next;
using Type = SearchCandidateType;
using filestest::contentsOf;
using filestest::urlOf;
using storetest::ScratchFolder;

ActionOutcome failure(const std::string& message) { return ActionOutcome::failure(message); }
ActionOutcome reportsAndCloses(const std::string& message) {
  return ActionOutcome::reportsAndCloses(message);
}

ActionOutcome changed(const std::string& message, const std::string& removedId, bool refresh) {
  ActionOutcome outcome;
  outcome.message = message;
  outcome.removedCandidateId = removedId;
  outcome.refreshResults = refresh;
  return outcome;
}

ResultAction actionOf(Kind kind) { return ResultAction(std::move(kind), "Title", "symbol"); }

SearchCandidate resultOf(Type type, const std::string& title,
                         const std::optional<fs::path>& file,
                         std::optional<std::string> appId = std::nullopt) {
  SearchCandidate::Fields fields;
  fields.id = file ? file->string() : "result::" + title;
  fields.type = type;
  fields.title = title;
  if (file) fields.path = urlOf(*file);
  fields.appBundleIdentifier = std::move(appId);
  return SearchCandidate(std::move(fields));
}

SearchCandidate fileResult(const fs::path& file) {
  return resultOf(Type::file, file.filename().string(), file);
}

std::vector<std::string> titles(const std::vector<ResultAction>& actions) {
  std::vector<std::string> result;
  for (const ResultAction& action : actions) result.push_back(action.title());
  return result;
}

class UnavailableAirDrop final : public AirDrop {
 public:
  bool isAvailable() const override { return false; }
  bool send(const fs::path&) override { return false; }
};

struct Dispatched {
  std::string candidateId;
  SearchAction action;
  std::string query;
  friend bool operator==(const Dispatched&, const Dispatched&) = default;
};

// Real files in a scratch folder of the test's home, fakes for everything else, and a log of
// what reached the dispatcher, the folder chooser, the share menu and the reindex hook.
class ResultActionExecutorTest : public ::testing::Test {
 protected:
  ResultActionExecutor executor(std::shared_ptr<AirDrop> sender = nullptr) {
    ResultActionExecutor::Dependencies dependencies;
    dependencies.dispatch = [this](const SearchCandidate& candidate, SearchAction action,
                                   const std::string& query) {
      dispatched.push_back({candidate.id(), action, query});
    };
    dependencies.chooseFolder = [this](const ResultActionExecutor::FolderRequest& request) {
      folderRequests.push_back(request);
      return chosenFolder;
    };
    if (shareShows) {
      dependencies.presentShare = [this](const fs::path& file) {
        shared.push_back(file);
        return *shareShows;
      };
    }
    dependencies.reindexHook = [this] { ++reindexCount; };
    dependencies.launcher = launcher;
    dependencies.pasteboard = pasteboard;
    dependencies.windows = windows;
    dependencies.airDrop = sender ? sender : airDrop;
    dependencies.undoStack = &undoStack;
    dependencies.home = scratch.path();
    dependencies.standardFolders = [this](std::string_view title) {
      return std::optional(urlOf(scratch / title));
    };
    return ResultActionExecutor(std::move(dependencies));
  }

  ActionOutcome perform(Kind kind, const SearchCandidate& candidate) {
    return executor().perform(actionOf(std::move(kind)), candidate, "the query");
  }

  ScratchFolder scratch;
  std::shared_ptr<FakeApplicationLauncher> launcher = std::make_shared<FakeApplicationLauncher>();
  std::shared_ptr<InMemoryPasteboard> pasteboard = std::make_shared<InMemoryPasteboard>();
  std::shared_ptr<FakeWindowManager> windows = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeAirDrop> airDrop = std::make_shared<FakeAirDrop>();
  FileUndoStack undoStack{filestest::realFileOperations()};

  std::vector<Dispatched> dispatched;
  std::optional<fs::path> chosenFolder;
  std::vector<ResultActionExecutor::FolderRequest> folderRequests;
  std::optional<bool> shareShows;  // nothing: no share menu at all
  std::vector<fs::path> shared;
  int reindexCount = 0;
};

// --- Kinds that need no file change ---

TEST_F(ResultActionExecutorTest, dispatchedKindsCloseAfterPassingTheirSearchAction) {
  struct Row {
    Case kind;
    SearchAction expected;
  };
  const std::vector<Row> rows = {
      {Case::open, SearchAction::open},
      {Case::reveal, SearchAction::showInFinder},
      {Case::copyText, SearchAction::copyToClipboard},
      {Case::openSourcePage, SearchAction::openSourceUrl},
  };
  const SearchCandidate result = resultOf(Type::clipboard, "Snippet", std::nullopt);
  for (const Row& row : rows) {
    SCOPED_TRACE(toString(row.kind));
    dispatched.clear();
    EXPECT_EQ(perform(row.kind, result), ActionOutcome::closes());
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{result.id(), row.expected, "the query"}}));
  }
}

TEST_F(ResultActionExecutorTest, kindsThatNeedAFileFailWithoutOneAndChangeNothing) {
  struct Row {
    const char* name;
    Kind kind;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"openWithApp", Kind::openWithApp(urlOf("/usr/share/applications/viewer.desktop")),
       "Nothing to open"},
      {"openWithMenu", Case::openWithMenu, "Nothing to open"},
      {"copyPath", Case::copyPath, "No path to copy"},
      {"copyFile", Case::copyFile, "No file to copy"},
      {"rename", Case::rename, "Nothing to rename"},
      {"moveToFolder", Kind::moveToFolder(urlOf(scratch.path())), "Nothing to move"},
      {"chooseFolder", Case::chooseFolder, "Nothing to move"},
      {"share", Case::share, "Nothing to share"},
      {"airDrop", Case::airDrop,
       "Sending to nearby devices isn\u2019t available on this computer"},
  };
  shareShows = true;
  chosenFolder = scratch.path();
  const SearchCandidate result = resultOf(Type::file, "Loose", std::nullopt);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(perform(row.kind, result), failure(row.message));
  }
  EXPECT_TRUE(pasteboard->read().empty());
  EXPECT_TRUE(launcher->launches().empty());
  EXPECT_TRUE(folderRequests.empty());
  EXPECT_TRUE(shared.empty());
  EXPECT_TRUE(airDrop->sent().empty());
  EXPECT_EQ(reindexCount, 0);
}

TEST_F(ResultActionExecutorTest, copyKindsWriteThePasteboardAndReportIt) {
  const fs::path file = scratch.write("Q3 report.pdf", "x");
  const SearchCandidate result = fileResult(file);
  struct Row {
    Case kind;
    Pasteboard::Contents expected;
    std::string message;
  };
  const std::vector<Row> rows = {
      {Case::copyPath, Pasteboard::textContents(file.string()), "Path copied"},  // not a URL
      {Case::copyName, Pasteboard::textContents("Q3 report.pdf"), "Name copied"},
      {Case::copyFile, Pasteboard::fileContents({file}), "File copied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(toString(row.kind));
    EXPECT_EQ(perform(row.kind, result), reportsAndCloses(row.message));
    EXPECT_EQ(pasteboard->read(), row.expected);
  }
}

TEST_F(ResultActionExecutorTest, copyNameNeedsNoFile) {
  EXPECT_EQ(perform(Case::copyName, resultOf(Type::window, "Inbox", std::nullopt)),
            reportsAndCloses("Name copied"));
  EXPECT_EQ(pasteboard->text(), "Inbox");
}

TEST_F(ResultActionExecutorTest, openWithAppStartsTheChosenEntryWithTheFileAndCloses) {
  const fs::path file = scratch.write("notes.txt", "x");
  const Url application = urlOf("/usr/share/applications/org.example.Editor.desktop");

  EXPECT_EQ(perform(Kind::openWithApp(application), fileResult(file)), ActionOutcome::closes());
  EXPECT_EQ(launcher->launches(),
            (std::vector<FakeApplicationLauncher::Launch>{
                {"/usr/share/applications/org.example.Editor.desktop", {urlOf(file).string()}}}));
}

TEST_F(ResultActionExecutorTest, openWithMenuListsAtMostTwelveApplicationsTheDefaultFirst) {
  const fs::path file = scratch.write("photo.png", "x");
  std::vector<InstalledApplication> applications;
  for (int n = 1; n <= 14; ++n) {
    const std::string id = "org.example.App" + std::to_string(n);
    applications.push_back({id, "/apps/" + id + ".desktop", "App " + std::to_string(n)});
  }
  launcher->setApplications(file, applications);

  const ActionOutcome outcome = perform(Case::openWithMenu, fileResult(file));

  ASSERT_TRUE(outcome.next);
  EXPECT_EQ(outcome.next->kind(), Next::Kind::submenu);
  EXPECT_EQ(outcome.next->title(), "Open \u201Cphoto.png\u201D with");
  const std::vector<std::string> names = titles(outcome.next->items());
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names.front(), "App 1 (default)");
  EXPECT_EQ(names.back(), "App 12");
  EXPECT_EQ(outcome.next->items().front().kind(),
            Kind::openWithApp(urlOf("/apps/org.example.App1.desktop")));
  EXPECT_FALSE(outcome.closeLauncher || outcome.failed || outcome.message);
}

TEST_F(ResultActionExecutorTest, openWithMenuWithoutAnyApplicationFails) {
  const fs::path file = scratch.write("blob.xyz", "x");
  EXPECT_EQ(perform(Case::openWithMenu, fileResult(file)), failure("No app can open this"));
}

TEST_F(ResultActionExecutorTest, renameOnAFileStartsInlineRenaming) {
  const fs::path file = scratch.write("draft.txt", "x");
  EXPECT_EQ(perform(Case::rename, fileResult(file)), ActionOutcome::followUp(Next::rename()));
}

TEST_F(ResultActionExecutorTest, moveToMenuLeavesOutTheFilesOwnFolderAndOpensEvenWithoutAFile) {
  scratch.folder("Desktop");
  scratch.folder("Documents");
  const fs::path file = scratch.write("Documents/plan.txt", "x");

  const ActionOutcome withFile = perform(Case::moveToMenu, fileResult(file));
  ASSERT_TRUE(withFile.next);
  EXPECT_EQ(withFile.next->title(), "Move \u201Cplan.txt\u201D to");
  EXPECT_EQ(titles(withFile.next->items()),
            (std::vector<std::string>{"Desktop", "Home", "Choose Folder\u2026"}));

  const ActionOutcome withoutFile =
      perform(Case::moveToMenu, resultOf(Type::webPage, "Docs", std::nullopt));
  ASSERT_TRUE(withoutFile.next);
  EXPECT_EQ(withoutFile.next->title(), "Move \u201CDocs\u201D to");
  EXPECT_EQ(titles(withoutFile.next->items()),
            (std::vector<std::string>{"Desktop", "Documents", "Home", "Choose Folder\u2026"}));
  EXPECT_FALSE(withoutFile.failed);
}

TEST_F(ResultActionExecutorTest, choosingAFolderMovesThereAndCancellingChangesNothing) {
  const fs::path file = scratch.write("inbox/plan.txt", "x");
  const fs::path archive = scratch.folder("archive");

  EXPECT_EQ(perform(Case::chooseFolder, fileResult(file)), ActionOutcome::stays());
  EXPECT_EQ(folderRequests, (std::vector<ResultActionExecutor::FolderRequest>{
                                {"Choose where to move \u201Cplan.txt\u201D", "Move Here"}}));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(reindexCount, 0);

  chosenFolder = archive;
  EXPECT_EQ(perform(Case::chooseFolder, fileResult(file)),
            changed("Moved to archive \u00B7 Ctrl+Z to undo", file.string(), true));
  EXPECT_TRUE(fs::exists(archive / "plan.txt"));
}

TEST_F(ResultActionExecutorTest, withoutAFolderChooserChooseFolderStays) {
  const fs::path file = scratch.write("plan.txt", "x");
  const ResultActionExecutor withoutChooser({.reindexHook = [] {}, .undoStack = &undoStack});
  EXPECT_EQ(withoutChooser.perform(actionOf(Case::chooseFolder), fileResult(file), ""),
            ActionOutcome::stays());
}

TEST_F(ResultActionExecutorTest, shareShowsTheMenuForTheFileOrFailsWhenItCannot) {
  const fs::path file = scratch.write("slides.pdf", "x");
  const std::string cannot = "Couldn\u2019t open the share menu";

  EXPECT_EQ(perform(Case::share, fileResult(file)), failure(cannot));  // no share menu at all
  shareShows = false;
  EXPECT_EQ(perform(Case::share, fileResult(file)), failure(cannot));
  shareShows = true;
  EXPECT_EQ(perform(Case::share, fileResult(file)), ActionOutcome::stays());
  EXPECT_EQ(shared, (std::vector<fs::path>{file, file}));
}

TEST_F(ResultActionExecutorTest, airDropSendsTheFileWhereItIsAvailable) {
  const fs::path file = scratch.write("slides.pdf", "x");
  const SearchCandidate result = fileResult(file);

  EXPECT_EQ(perform(Case::airDrop, result), ActionOutcome::closes());
  EXPECT_EQ(airDrop->sent(), std::vector<fs::path>{file});

  EXPECT_EQ(executor(std::make_shared<UnavailableAirDrop>())
                .perform(actionOf(Case::airDrop), result, ""),
            failure("Sending to nearby devices isn\u2019t available on this computer"));
}

TEST_F(ResultActionExecutorTest, quitAsksARunningApplicationAndReportsOneThatIsNot) {
  windows->setRunning({{"org.example.Mail", "Mail"}});
  struct Row {
    const char* name;
    std::optional<std::string> appId;
    ActionOutcome expected;
  };
  const std::vector<Row> rows = {
      {"running", "org.example.Mail", reportsAndCloses("Asked Mail to quit")},
      {"quitAlready", "org.example.Other", failure("Mail isn\u2019t running")},
      {"noIdentifier", std::nullopt, failure("Mail isn\u2019t running")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(perform(Case::quitApp, resultOf(Type::application, "Mail", std::nullopt, row.appId)),
              row.expected);
  }
  EXPECT_EQ(windows->requests(), std::vector<std::string>{"quit org.example.Mail"});
}

TEST_F(ResultActionExecutorTest, hideClosesWhetherTheApplicationRunsOrNot) {
  windows->setRunning({{"org.example.Mail", "Mail"}});
  for (const std::string appId : {"org.example.Mail", "org.example.Gone"}) {
    SCOPED_TRACE(appId);
    EXPECT_EQ(perform(Case::hideApp, resultOf(Type::application, "Mail", std::nullopt, appId)),
              ActionOutcome::closes());
  }
  EXPECT_EQ(windows->requests(), std::vector<std::string>{"hide org.example.Mail"});
}

// --- File changes and undo ---

TEST_F(ResultActionExecutorTest, trashOnlyTakesFileResults) {
  const fs::path file = scratch.write("tool.bin", "x");
  for (const Type type : {Type::application, Type::window, Type::webPage}) {
    SCOPED_TRACE(toString(type));
    EXPECT_EQ(executor().trash(resultOf(type, "Tool", file)),
              failure("Only files can be moved to the Trash from here"));
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(undoStack.latest());
  EXPECT_EQ(reindexCount, 0);
}

TEST_F(ResultActionExecutorTest, trashRemovesTheRowAndUndoRestoresAndRefreshes) {
  const fs::path file = scratch.write("report.pdf", "mine");
  SearchCandidate result = resultOf(Type::file, "Quarterly report", file);

  EXPECT_EQ(perform(Case::trash, result),
            changed("Moved \u201CQuarterly report\u201D to Trash \u00B7 Ctrl+Z to undo",
                    file.string(), /*refresh=*/false));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(undoStack.latest());
  EXPECT_EQ(undoStack.latest()->kind, MoveRecord::Kind::trash);
  EXPECT_EQ(reindexCount, 1);

  ActionOutcome restored;
  restored.message = "Restored \u201Creport.pdf\u201D";
  restored.refreshResults = true;
  EXPECT_EQ(perform(Case::undoLast, result), restored);
  EXPECT_EQ(contentsOf(file), "mine");
  EXPECT_FALSE(undoStack.latest());
  EXPECT_EQ(reindexCount, 2);
}

TEST_F(ResultActionExecutorTest, undoWithAnEmptyStackFails) {
  EXPECT_EQ(executor().undoLast(), failure("Nothing to undo"));
  EXPECT_EQ(reindexCount, 0);
}

TEST_F(ResultActionExecutorTest, moveIntoAnotherFolderIsRecordedAndRefreshes) {
  const fs::path file = scratch.write("inbox/plan.txt", "x");
  const fs::path archive = scratch.folder("archive");

  EXPECT_EQ(perform(Kind::moveToFolder(urlOf(archive)), fileResult(file)),
            changed("Moved to archive \u00B7 Ctrl+Z to undo", file.string(), true));
  EXPECT_TRUE(fs::exists(archive / "plan.txt"));
  ASSERT_TRUE(undoStack.latest());
  EXPECT_EQ(undoStack.latest()->current, urlOf(archive / "plan.txt"));
  EXPECT_EQ(reindexCount, 1);
}

TEST_F(ResultActionExecutorTest, changesThatMoveNothingSucceedRecordNothingAndStillReindex) {
  const fs::path file = scratch.write("inbox/plan.txt", "x");
  const SearchCandidate result = fileResult(file);

  EXPECT_EQ(perform(Kind::moveToFolder(urlOf(scratch / "inbox")), result),
            changed("Moved to inbox \u00B7 Ctrl+Z to undo", file.string(), true));
  EXPECT_EQ(executor().rename(result, "plan.txt"),
            changed("Renamed to \u201Cplan.txt\u201D \u00B7 Ctrl+Z to undo", file.string(), true));

  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(undoStack.latest());
  EXPECT_EQ(reindexCount, 2);
}

TEST_F(ResultActionExecutorTest, renameGivesTheNewNameAndIsRecorded) {
  const fs::path file = scratch.write("draft.txt", "x");

  EXPECT_EQ(executor().rename(fileResult(file), "  final.txt "),
            changed("Renamed to \u201Cfinal.txt\u201D \u00B7 Ctrl+Z to undo", file.string(), true));
  EXPECT_TRUE(fs::exists(scratch / "final.txt"));
  ASSERT_TRUE(undoStack.latest());
  EXPECT_EQ(undoStack.latest()->kind, MoveRecord::Kind::rename);
  EXPECT_EQ(reindexCount, 1);
}

TEST_F(ResultActionExecutorTest, aFailedFileChangeKeepsTheUndoStackAndStartsNoReindex) {
  const fs::path earlier = scratch.write("earlier.txt", "x");
  undoStack.record(undoStack.operations().rename(urlOf(earlier), "earlier 1.txt"));
  const std::optional<MoveRecord> before = undoStack.latest();

  const fs::path file = scratch.write("plan.txt", "x");
  scratch.write("taken.txt", "x");
  const fs::path notAFolder = scratch.write("list.txt", "x");
  const SearchCandidate result = fileResult(file);
  const SearchCandidate vanished = fileResult(scratch / "gone.txt");
  const ResultActionExecutor subject = executor();
  struct Row {
    const char* name;
    ActionOutcome outcome;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"trashVanished", subject.trash(vanished), "gone.txt no longer exists"},
      {"moveVanished", subject.perform(actionOf(Kind::moveToFolder(urlOf(scratch.path()))),
                                       vanished, ""),
       "gone.txt no longer exists"},
      {"moveIntoAFile", subject.perform(actionOf(Kind::moveToFolder(urlOf(notAFolder))), result,
                                        ""),
       "\u201Clist.txt\u201D isn\u2019t a folder"},
      {"renameWithSlash", subject.rename(result, "a/b"),
       "A name can\u2019t contain \u201C/\u201D or \u201C:\u201D"},
      {"renameToTakenName", subject.rename(result, "taken.txt"),
       "\u201Ctaken.txt\u201D already exists here"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.outcome, failure(row.message));
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(undoStack.latest(), before);
  EXPECT_EQ(reindexCount, 0);
}

}  // namespace
}  // namespace mivora
