#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileUndoStack.h"
#include "core/model/CandidateId.h"
#include "files/FileOperationsTestSupport.h"
#include "files/ProviderTestSupport.h"
#include "shell/LauncherViewModelHarness.h"
#include "store/ScratchFolder.h"

namespace mivora::shelltest {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kPause = QuietRefresh::kRefreshPause;

std::vector<std::string> titles(const std::vector<SearchCandidate>& rows) {
  std::vector<std::string> result;
  for (const SearchCandidate& row : rows) result.push_back(row.title());
  return result;
}

class LauncherViewModelRefreshTest : public LauncherViewModelTest {
 protected:
  LauncherViewModel& makeWatchingStatus() {
    make();
    vm->observe([this](Field field) {
      if (field == Field::statusMessage) statuses.push_back(vm->statusMessage());
    });
    return *vm;
  }
  // Lets a posted change report arrive, the pause pass and the re-run it starts end.
  void waitOutThePause() {
    settle();
    loop.advance(kPause);
    settle();
  }
  std::size_t searchesSince(std::size_t fetched) const { return fetchedQueries.size() - fetched; }

  std::vector<std::string> statuses;
};

// --- A real index over a temporary home ---

// The user's index over a temporary home, crawled for real; the test delivers what the
// watcher would and runs the delayed apply of each batch.
class LauncherViewModelIndexRefreshTest : public LauncherViewModelRefreshTest {
 protected:
  void SetUp() override {
    rig.place.write("Documents/budget-march.txt", "rent and groceries");
    FileCandidateProvider::Environment environment = rig.environment();
    environment.changes = indexChanges;
    provider = std::make_unique<FileCandidateProvider>(std::nullopt, rig.place.database,
                                                       std::nullopt, std::move(environment));
    prepareIndexAndHearItsCrawl();
    sources = [this](const MivoraQueryPlan& plan, const std::string& rawQuery) {
      return provider->fetchCandidates(plan.searchIntent(rawQuery));
    };
    makeWatchingStatus();
  }
  // The crawl's notice comes from the crawling thread just after the waiting preparation is
  // released; heard by the view model, it would re-run the test's first search.
  void prepareIndexAndHearItsCrawl() {
    std::mutex mutex;
    std::condition_variable arrived;
    bool heard = false;  // guarded by mutex
    const auto subscription =
        IndexChangeFeed::subscribe(indexChanges, [&](const IndexChangeFeed::Change& change) {
          std::lock_guard lock(mutex);
          heard = heard || change.wholeIndex;
          arrived.notify_all();
        });
    provider->prepareIndex();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return heard; }));
  }
  // Writes the file and lets the index take it in, as the watcher and the batch delay would.
  void writeAndIndex(const std::string& relative) {
    rig.watcher.deliver({rig.place.write(relative, "new numbers")});
    rig.tasks.runAll();
  }

  providertest::ProviderRig rig;
  std::unique_ptr<FileCandidateProvider> provider;
};

TEST_F(LauncherViewModelIndexRefreshTest, aFileWrittenWhileItsQueryIsShownAppearsAfterThePause) {
  search("budget");
  ASSERT_EQ(titles(vm->candidates()), std::vector<std::string>{"budget-march.txt"});
  statuses.clear();
  const int spinnerWrites = writes[Field::isSearching];

  writeAndIndex("Documents/budget-april.txt");
  settle();
  loop.advance(kPause - 1ms);
  settle();
  EXPECT_EQ(vm->candidates().size(), 1u) << "not before the pause";

  loop.advance(1ms);
  settle();
  EXPECT_EQ(vm->candidates().size(), 2u);
  EXPECT_TRUE(std::ranges::count(titles(vm->candidates()), "budget-april.txt"));
  EXPECT_EQ(writes[Field::isSearching], spinnerWrites) << "no spinner";
  EXPECT_EQ(statuses, std::vector<std::string>{"2 results"}) << "no \"Searching…\"";
}

TEST_F(LauncherViewModelIndexRefreshTest, aChangeTheQueryCannotShowStartsNoSearch) {
  search("budget");
  const std::size_t fetched = fetchedQueries.size();
  for (const char* relative : {"Documents/holiday-plans.txt",  // another name
                               ".cache/budget-cache.txt"}) {  // never indexed
    SCOPED_TRACE(relative);
    writeAndIndex(relative);
    waitOutThePause();
    EXPECT_EQ(searchesSince(fetched), 0u);
  }
  EXPECT_EQ(titles(vm->candidates()), std::vector<std::string>{"budget-march.txt"});
}

// --- Which changes re-run the query ---

TEST_F(LauncherViewModelRefreshTest, onlyAChangeTheRowsCouldShowReRunsTheQuery) {
  struct Row {
    const char* name;
    const char* query;
    IndexChangeFeed::Change change;
    bool reruns;
  };
  const std::vector<Row> rows = {
      {"a name holding the keyword", "report", {{"/home/ana/Documents/q3-report.pdf"}}, true},
      {"another form of the keyword", "invoices", {{"/home/ana/Documents/invoice-may.pdf"}},
       true},
      {"a folder named by the keyword", "report", {{"/home/ana/Report/figure.png"}}, true},
      {"the folder of a shown row", "report", {{"/home/ana/old"}}, true},
      {"a crawl", "report", {{}, /*wholeIndex=*/true}, true},
      {"a listing of a kind, any file", "pdfs", {{"/home/ana/Documents/notes.txt"}}, true},
      {"an unrelated name", "report", {{"/home/ana/Documents/holiday.png"}}, false},
      {"a request for applications", "firefox", {{"/home/ana/firefox-notes.txt"}}, false},
  };
  planOf = [](std::string_view query) {
    MivoraPlan plan = plainPlan(query);
    if (query == "pdfs") {
      plan.keywords.clear();
      plan.fileKind = FileCategory::pdf;
    }
    if (query == "firefox") plan.route = MivoraPlan::Route::apps;
    return plan;
  };
  rowsFor["report"] = {namedFile("old/report-1.txt")};
  rowsFor["invoices"] = {namedFile("invoices-april.pdf")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    make();
    search(row.query);
    const std::size_t fetched = fetchedQueries.size();
    indexChanges->publish(row.change);
    waitOutThePause();
    EXPECT_EQ(searchesSince(fetched), row.reruns ? 1u : 0u);
  }
}

// A row shown by its name while its share was slow to answer leaves the list as soon as a check
// after the search finds its file gone; a path not on screen searches nothing again.
TEST_F(LauncherViewModelRefreshTest, aRowWhoseFileACheckFoundGoneLeavesTheListAtOnce) {
  rowsFor["harbor"] = {namedFile("nas/harbor-old.txt"), namedFile("nas/harbor-lease.txt")};
  make();
  search("harbor");
  ASSERT_EQ(vm->candidates().size(), 2u);
  ASSERT_TRUE(tellFoundGone);
  rowsFor["harbor"] = {namedFile("nas/harbor-lease.txt")};  // the later checks leave it out
  std::size_t fetched = fetchedQueries.size();

  tellFoundGone("/home/ana/nas/other.txt");
  waitOutThePause();
  EXPECT_EQ(searchesSince(fetched), 0u);

  tellFoundGone("/home/ana/nas/harbor-old.txt");
  waitOutThePause();
  EXPECT_EQ(searchesSince(fetched), 1u);
  EXPECT_EQ(titles(vm->candidates()), std::vector<std::string>{"nas/harbor-lease.txt"});
}

TEST_F(LauncherViewModelRefreshTest, aBurstFindingTheSameRowsReRunsOnceAndWritesNothing) {
  rowsFor["report"] = numberedFiles("report", 2);
  makeWatchingStatus();
  search("report");
  vm->selectNext();
  writes.clear();
  const std::size_t fetched = fetchedQueries.size();

  for (int i = 0; i < 3; ++i) {
    indexChanges->publish({{"/home/ana/report-1.txt"}});
    settle();
    loop.advance(kPause / 4);
  }
  waitOutThePause();

  EXPECT_EQ(searchesSince(fetched), 1u);
  EXPECT_TRUE(writes.empty()) << "the rows, the selection and the status line stay";
}

TEST_F(LauncherViewModelRefreshTest, theSelectedRowStaysSelectedWhenARefreshAddsARowBelow) {
  rowsFor["report"] = numberedFiles("report", 2);
  makeWatchingStatus();
  search("report");
  vm->selectNext();
  ASSERT_EQ(vm->selectedCandidate()->title(), "report-2.txt");
  statuses.clear();

  rowsFor["report"] = numberedFiles("report", 3);
  indexChanges->publish({{"/home/ana/report-3.txt"}});
  waitOutThePause();

  EXPECT_EQ(titles(vm->candidates()),
            (std::vector<std::string>{"report-1.txt", "report-2.txt", "report-3.txt"}));
  EXPECT_EQ(vm->selectedIndex(), 1);
  EXPECT_EQ(vm->selectedCandidate()->title(), "report-2.txt");
  EXPECT_FALSE(vm->isSearching());
  EXPECT_EQ(statuses, std::vector<std::string>{"3 results"});
}

// --- Undo ---

// The duplicate-downloads clean-up of a scratch home, moving files to the (test) Trash for
// real and recording them on its own undo stack.
class LauncherViewModelUndoRefreshTest : public LauncherViewModelRefreshTest {
 protected:
  LauncherViewModel& makeWithCleanUp() {
    LauncherServices s = services();
    s.purgeCandidates = [this](std::string_view query, const SearchIntent& intent) {
      return purge.generateCandidates(query, intent);
    };
    s.dispatch = [this](const SearchCandidate& chosen, SearchAction, const std::string&,
                        std::optional<std::int64_t>, const std::optional<std::string>&) {
      const std::vector<Url> targets = DownloadsPurgeService::summaryTargets(chosen);
      const auto trashed = purge.trashFiles(targets);
      return ActionDispatcher::Outcome{TrashOutcome{
          .movedCount = trashed.trashedCount,
          .requestedCount = static_cast<int>(targets.size())}};
    };
    s.undoStack = &undoStack;
    vm = std::make_unique<LauncherViewModel>(std::move(s), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false,
                                             /*animatesLayout=*/false);
    return *vm;
  }

  storetest::ScratchFolder home;
  FileUndoStack undoStack{filestest::realFileOperations()};
  DownloadsPurgeService purge{filestest::realPurgeServices(home.path(), undoStack)};
};

TEST_F(LauncherViewModelUndoRefreshTest, undoingTheCleanUpListsItsFilesAgain) {
  home.write("Downloads/report.pdf", "quarterly numbers");
  home.write("Downloads/report (1).pdf", "quarterly numbers");
  LauncherViewModel& model = makeWithCleanUp();
  search("clean up downloads");
  ASSERT_EQ(model.candidates().front().id(), CandidateId::purgeSummary);
  const std::size_t rowsOfTheCleanUp = model.candidates().size();
  model.activateSelected();
  model.activateSelected();
  settle();
  ASSERT_TRUE(model.candidates().empty()) << "the panel says No Results";

  ASSERT_TRUE(model.handleCommandZ());
  settle();
  EXPECT_TRUE(std::filesystem::exists(home / "Downloads/report (1).pdf"));
  waitOutThePause();

  EXPECT_EQ(model.candidates().size(), rowsOfTheCleanUp);
  EXPECT_EQ(model.candidates().front().id(), CandidateId::purgeSummary);
  EXPECT_EQ(model.statusMessage(), "Restored 1 file from Trash") << "the undo's message stays";
  EXPECT_FALSE(model.isSearching());
}

// --- What planning reads besides the typed text ---

constexpr const char* kCommand = "pg_dump --file=shop.sql shop";

// The shell histories are read once at start-up, off the main thread: "pg_dump" is then a
// command the user ran (the terminal route); before, it is taken for code. The test holds the
// read in `heldRead` until it lets it land.
class LauncherViewModelPlanningReadTest : public LauncherViewModelRefreshTest {
 protected:
  LauncherViewModelPlanningReadTest() {
    planOf = [this](std::string_view query) {
      MivoraPlan plan = plainPlan(query);
      plan.route = historyRead ? MivoraPlan::Route::terminal : MivoraPlan::Route::code;
      return plan;
    };
    sources = [](const MivoraQueryPlan& plan, const std::string&) {
      const bool asksHistory = std::ranges::count(plan.capabilityIDs, "terminal_history") > 0;
      return Candidates{asksHistory ? candidate(kCommand, SearchCandidateType::terminalCommand)
                                    : namedFile("pg_dump_notes.py")};
    };
  }

  // Makes the view model with its start-up work and lets all of it end but the read.
  void startUp() {
    LauncherServices s = services();
    s.preparePlanning = [this] { historyRead = true; };
    // What the view model hands over while it is made is its start-up read.
    s.runInBackground = [this](std::function<void()> job) {
      (makingTheModel ? heldRead : background).runner()(std::move(job));
    };
    makingTheModel = true;
    vm = std::make_unique<LauncherViewModel>(std::move(s), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/true,
                                             /*animatesLayout=*/false);
    makingTheModel = false;
    ASSERT_FALSE(heldRead.empty());
    settle();
  }

  QueuedRunner heldRead;
  bool makingTheModel = false;
  bool historyRead = false;
};

TEST_F(LauncherViewModelPlanningReadTest, aQueryPlannedBeforeTheReadIsPlannedAgainWhenItLands) {
  startUp();
  search("pg_dump");
  ASSERT_EQ(titles(vm->candidates()), std::vector<std::string>{"pg_dump_notes.py"});

  heldRead.runAll();
  waitOutThePause();

  EXPECT_EQ(titles(vm->candidates()), std::vector<std::string>{kCommand});
  EXPECT_EQ(plannedQueries, (std::vector<std::string>{"pg_dump", "pg_dump"}));
  search("");
  search("pg_dump");
  EXPECT_EQ(titles(vm->candidates()), std::vector<std::string>{kCommand}) << "a later asking";
}

// The evaluation mode types its first query once the start-up has settled.
TEST_F(LauncherViewModelPlanningReadTest, theStartUpSettlesOnceTheReadHasLanded) {
  startUp();
  EXPECT_FALSE(vm->searchDriver().isSettled());

  heldRead.runAll();
  settle();
  EXPECT_TRUE(vm->searchDriver().isSettled());
  search("pg_dump");
  EXPECT_EQ(titles(vm->candidates()), std::vector<std::string>{kCommand});
  EXPECT_EQ(plannedQueries, std::vector<std::string>{"pg_dump"});
}

}  // namespace
}  // namespace mivora::shelltest
