// The launcher's search road from plan to first paint, and the follow-up passes as the
// launcher sees them.

#include <stdexcept>

#include "core/shell/LauncherFollowUps.h"
#include "core/understanding/planning/IntentDescription.h"
#include "shell/FakeLocalAIHealth.h"
#include "shell/LauncherViewModelHarness.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::candidate;
using shelltest::FakeHealth;
using shelltest::ids;
using shelltest::namedFile;
using shelltest::numberedFiles;

class LauncherSearchTest : public shelltest::LauncherViewModelTest {
 protected:
  LauncherSearchTest() {
    settings->setFilesEnabled(true);
    settings->setLearnFromChoices(true);
  }
};

TEST_F(LauncherSearchTest, moreThan30ResultsPaint30RowsCountedAsPainted) {
  rowsFor["report"] = numberedFiles("report", 45);
  LauncherViewModel& model = make();
  search("report");
  EXPECT_EQ(model.candidates().size(), 30u);
  EXPECT_EQ(model.statusMessage(), "30 results");
  EXPECT_EQ(model.selectedIndex(), 0);
  EXPECT_FALSE(model.isSearching());
  EXPECT_EQ(model.activeRerankSource(), RerankSource::local);
  ASSERT_EQ(model.searchDriver().debugStages().size(), 2u);
  EXPECT_EQ(model.searchDriver().debugStages()[0].stage, "retrieve");
  EXPECT_EQ(model.searchDriver().debugStages()[1].stage, "paint");
  ASSERT_TRUE(model.searchDriver().currentPlan());
  EXPECT_EQ(model.searchDriver().currentPlan()->rawQuery, "report");
  EXPECT_EQ(model.searchDriver().lastKeywords(), std::vector<std::string>{"report"});
}

TEST_F(LauncherSearchTest, theStatusLineCountsThePaintedRows) {
  struct Row {
    int found;
    std::string status;
  };
  LauncherViewModel& model = make();
  for (const Row& row : std::vector<Row>{{0, "No results"}, {1, "1 result"}, {7, "7 results"}}) {
    const std::string query = "report" + std::to_string(row.found);
    rowsFor[query] = numberedFiles(query, row.found);
    search(query);
    EXPECT_EQ(model.statusMessage(), row.status) << row.found;
  }
}

TEST_F(LauncherSearchTest, aSourceFoundTwiceIsShownOnce) {
  rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan.txt"), namedFile("plan-b.txt")};
  LauncherViewModel& model = make();
  search("plan");
  EXPECT_EQ(model.candidates().size(), 2u);
}

TEST_F(LauncherSearchTest, aSearchOvertakenDuringItsFanOutPaintsNothing) {
  rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan-b.txt")};
  rowsFor["notes"] = {namedFile("notes.txt")};
  LauncherViewModel& model = make();
  std::vector<std::uint64_t> painted;
  std::vector<std::uint64_t> ended;
  model.onPainted = [&painted](std::uint64_t generation) { painted.push_back(generation); };
  model.onSearchEnded = [&ended](std::uint64_t generation) { ended.push_back(generation); };

  model.setQuery("plan");
  loop.advance(15ms);
  background.runAll();  // the context
  loop.runPending();
  background.runAll();  // the fan-out: the sources answer, the answer is on its way back
  ASSERT_EQ(fetchedQueries, std::vector<std::string>{"plan"});

  model.setQuery("notes");
  loop.runPending();  // the old answer arrives after the generation moved on
  EXPECT_EQ(ended, std::vector<std::uint64_t>{1});
  EXPECT_TRUE(painted.empty());
  EXPECT_TRUE(model.candidates().empty());
  EXPECT_TRUE(model.isSearching());  // the spinner is the new search's

  loop.advance(15ms);
  settle();
  EXPECT_EQ(painted, std::vector<std::uint64_t>{2});
  EXPECT_EQ(ids(model.candidates()), std::vector<std::string>{"/home/ana/notes.txt"});
  EXPECT_FALSE(model.isSearching());
}

TEST_F(LauncherSearchTest, aSelectionBelowTheFirstRowSurvivesARepublish) {
  const std::vector<SearchCandidate> rows = {namedFile("a.txt"), namedFile("b.txt"),
                                             namedFile("c.txt"), namedFile("d.txt")};
  const std::vector<SearchCandidate> reversed(rows.rbegin(), rows.rend());
  struct Row {
    std::string name;
    int selected;
    std::vector<SearchCandidate> republished;
    std::string selectedAfter;
  };
  const std::vector<Row> table = {
      {"rowTwoMovesWithItsRow", 2, reversed, "/home/ana/c.txt"},
      {"firstRowIsNotCarried", 0, reversed, "/home/ana/d.txt"},
      {"goneRowSelectsTheFirst", 2, {rows[3], rows[0]}, "/home/ana/d.txt"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    LauncherViewModel& model = make();
    model.searchDriver().publishReordered(rows);
    model.setSelectedIndex(row.selected);
    model.searchDriver().publishReordered(row.republished);
    ASSERT_TRUE(model.selectedCandidate());
    EXPECT_EQ(model.selectedCandidate()->id(), row.selectedAfter);
  }
}

TEST_F(LauncherSearchTest, aPinnedAnswerStandsFirstAndOnce) {
  LauncherViewModel& model = make();
  const SearchCandidate prompt =
      candidate("toggle::fullDiskAccess", SearchCandidateType::systemToggle);
  model.searchDriver().pin(prompt);
  const std::vector<SearchCandidate> presented =
      model.searchDriver().present({namedFile("mail.txt"), prompt, namedFile("mail-2.txt")});
  EXPECT_EQ(ids(presented), (std::vector<std::string>{"toggle::fullDiskAccess",
                                                      "/home/ana/mail.txt",
                                                      "/home/ana/mail-2.txt"}));
}

TEST_F(LauncherSearchTest, rememberedFilesJoinAFileSearchFromAnAffinityOf030) {
  const std::string remembered = "/home/ana/plan-remembered.txt";
  struct Row {
    std::string name;
    std::string id;
    double affinity;
    bool onDisk;
    bool learning;
    bool filesSource;
    bool added;
  };
  const std::vector<Row> table = {
      {"affinity030", remembered, 0.30, true, true, true, true},
      {"affinity029", remembered, 0.29, true, true, true, false},
      {"notAnAbsolutePath", "app::plan-remembered", 0.9, true, true, true, false},
      {"excludedFolder", "/home/ana/Private/plan-remembered.txt", 0.9, true, true, true, false},
      {"vanishedFile", remembered, 0.9, false, true, true, false},
      {"learningOff", remembered, 0.9, true, false, true, false},
      {"fileSourceOff", remembered, 0.9, true, true, false, false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    settings->setIndexExcludedFolders({"/home/ana/Private"});
    settings->setLearnFromChoices(row.learning);
    settings->setFilesEnabled(row.filesSource);
    rowsFor["plan"] = {namedFile("plan.txt")};
    affinities = {{row.id, row.affinity}};
    filesOnDisk.clear();
    if (row.onDisk) filesOnDisk.insert(row.id);
    LauncherViewModel& model = make();
    search("plan");
    const std::vector<std::string> shown = ids(model.candidates());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), row.id) != shown.end(), row.added);
    EXPECT_EQ(shown.size(), row.added ? 2u : 1u);
  }
}

TEST_F(LauncherSearchTest, recentItemsOfAnApplicationArePinnedFirstAndNamedUnderTheQuery) {
  planOf = [](std::string_view query) {
    MivoraPlan plan = plainPlan(query);
    plan.asksForRecentUse = true;
    plan.sourceApp = "Pages";
    return plan;
  };
  rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan-b.txt")};
  recentRows = {namedFile("quarterly.pages")};
  LauncherViewModel& model = make();
  search("plan");
  EXPECT_EQ(ids(model.candidates()),
            (std::vector<std::string>{"/home/ana/quarterly.pages", "/home/ana/plan.txt",
                                      "/home/ana/plan-b.txt"}));
  EXPECT_EQ(model.detectedIntentDescription(),
            std::string(IntentDescription::label(FileCategory::document)) +
                " \u00B7 last opened in Pages");
  EXPECT_EQ(model.statusMessage(), "3 results");
}

// "reveal the report in downloads" understood as a folders request: no folder answers it.
MivoraPlan folderRevealPlan(std::string_view query) {
  MivoraPlan plan;
  plan.route = MivoraPlan::Route::folders;
  plan.task = MivoraPlan::Task::reveal;
  plan.confidence = 0.54;
  plan.folder = "Downloads";
  plan.keywords = {"report"};
  plan.rawQuery = std::string(query);
  return plan;
}

bool asksFilesOfAnyKind(const MivoraQueryPlan& plan) {
  const auto& resource = plan.constraints.resourceType;
  return plan.capabilityIDs == std::vector<std::string>{"file_search"} && resource &&
         resource->kind == ResourceType::Kind::file && !resource->fileCategory;
}

SearchCandidate downloadedReport() {
  SearchCandidate::Fields fields;
  fields.id = "/home/ana/Downloads/report.pdf";
  fields.title = "report.pdf";
  fields.path = Url::fromFilePath(fields.id);
  return SearchCandidate(std::move(fields));
}

TEST_F(LauncherSearchTest, aRouteWhoseSourcesFoundNothingFallsBackToFileSearch) {
  planOf = &folderRevealPlan;
  sources = [](const MivoraQueryPlan& plan, const std::string&) {
    return asksFilesOfAnyKind(plan) ? Candidates{downloadedReport()} : Candidates{};
  };
  LauncherViewModel& model = make();
  search("reveal the report in downloads");

  ASSERT_EQ(fetchedPlans.size(), 2u);
  EXPECT_EQ(fetchedPlans[1].terms, std::vector<std::string>{"report"});
  EXPECT_EQ(fetchedPlans[1].constraints.folder, "Downloads");
  EXPECT_EQ(fetchedPlans[1].operation, MivoraQueryPlan::Operation::reveal);
  EXPECT_EQ(ids(model.candidates()), std::vector<std::string>{"/home/ana/Downloads/report.pdf"});
  EXPECT_EQ(model.statusMessage(), "1 result");
  ASSERT_TRUE(model.searchDriver().currentPlan());
  EXPECT_EQ(model.searchDriver().currentPlan()->route, MivoraPlan::Route::folders)
      << "a fallback, not a new route";
}

TEST_F(LauncherSearchTest, fileSearchStandsInOnlyForAKeywordRouteThatFoundNothing) {
  struct Row {
    std::string name;
    std::function<void(MivoraPlan&)> change;
    bool routeAnswers;
    std::size_t fetches;
  };
  const std::vector<Row> table = {
      {"routeAnswered", [](MivoraPlan&) {}, true, 1},
      {"noKeywords", [](MivoraPlan& plan) { plan.keywords.clear(); }, false, 1},
      {"atFilter", [](MivoraPlan& plan) { plan.rawQuery = "@folders report"; }, false, 1},
      {"fileSearchAlreadyAskedAlike",
       [](MivoraPlan& plan) { plan.route = MivoraPlan::Route::files; }, false, 1},
      {"nothingAnswered", [](MivoraPlan&) {}, false, 2},
      {"systemActionNothingAnswered",
       [](MivoraPlan& plan) {
         plan.route = MivoraPlan::Route::system;
         plan.task = MivoraPlan::Task::system;
       },
       false, 1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    planOf = [&row](std::string_view query) {
      MivoraPlan plan = folderRevealPlan(query);
      row.change(plan);
      return plan;
    };
    sources = [&row](const MivoraQueryPlan&, const std::string&) {
      return row.routeAnswers ? Candidates{downloadedReport()} : Candidates{};
    };
    fetchedPlans.clear();
    make();
    search("reveal the report in downloads");
    EXPECT_EQ(fetchedPlans.size(), row.fetches);
  }
}

SearchCandidate purgeRow(const std::string& id) {
  return candidate(id, SearchCandidateType::systemToggle);
}

TEST_F(LauncherSearchTest, theCleanUpShowsItsRowsAsGivenAndCountsOnlyTheDuplicates) {
  struct Row {
    std::string name;
    std::vector<SearchCandidate> rows;
    std::string status;
  };
  const std::vector<Row> table = {
      {"summaryAndTwoDuplicates",
       {purgeRow("purge::summary"), purgeRow("purge::file::/d/a (1).pdf"),
        purgeRow("purge::file::/d/b (1).zip")},
       "2 duplicate downloads \u00B7 Press Enter to move them to Trash"},
      {"anOldInstallerBeside",
       {purgeRow("purge::summary"), purgeRow("purge::file::/d/a (1).pdf"),
        purgeRow("purge::installer::/d/setup.dmg")},
       "1 duplicate downloads \u00B7 Press Enter to move them to Trash"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    purgeRows = row.rows;
    fetchedQueries.clear();
    LauncherViewModel& model = make();
    search("clean up downloads");
    EXPECT_EQ(ids(model.candidates()), ids(row.rows));  // ungrouped, in the order given
    EXPECT_FALSE(model.candidates().front().metadata().contains(std::string(MetadataKey::section)));
    EXPECT_EQ(model.statusMessage(), row.status);
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_FALSE(model.isSearching());
    EXPECT_TRUE(fetchedQueries.empty());
  }
}

TEST_F(LauncherSearchTest, nothingToCleanUpRunsTheNormalSearch) {
  rowsFor["clean up downloads"] = {
      candidate("system::emptyTrash", SearchCandidateType::systemToggle)};
  LauncherViewModel& model = make();
  search("clean up downloads");
  EXPECT_EQ(fetchedQueries, std::vector<std::string>{"clean up downloads"});
  EXPECT_EQ(model.statusMessage(), "1 result");
}

// --- The local-model rerank as the launcher sees it ---

// Answers every rerank with the list unchanged and the given reason, or throws without one.
class FakeReranker final : public LocalModelReranker {
 public:
  RerankResult rerank(const std::string&, const SearchIntent&,
                      const std::vector<SearchCandidate>& candidates,
                      const SearchContext&) override {
    ++calls;
    if (!reason) throw std::runtime_error("the worker went away");
    RerankResult result;
    result.candidates = candidates;
    result.localReason = *reason;
    return result;
  }
  std::optional<LocalRerankReason> reason;
  int calls = 0;
};

TEST_F(LauncherSearchTest, onlyARerankThatFailedDoubtsAWorkingLocalAI) {
  struct Row {
    std::string name;
    std::optional<LocalRerankReason> reason;  // none: the reranker throws
    bool doubted;
  };
  const std::vector<Row> table = {
      {"switchedOff", LocalRerankReason::off, false},
      {"poolTooSmall", LocalRerankReason::smallPool, false},
      {"bestScoreTooLow", LocalRerankReason::lowScore, false},
      {"pausedUnderMemoryPressure", LocalRerankReason::paused, false},
      {"scoringFailed", LocalRerankReason::scoringFailed, true},
      {"notModelBacked", LocalRerankReason::notModelBacked, true},
      {"threw", std::nullopt, true},
  };
  settings->setVizaAssistanceEnabled(true);
  rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan-b.txt"), namedFile("plan-c.txt")};
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    auto health = std::make_shared<FakeHealth>();
    auto reranker = std::make_shared<FakeReranker>();
    reranker->reason = row.reason;
    LauncherViewModel& model = make();
    FollowUpPasses::Environment environment;
    environment.mainLoop = &loop;
    environment.runInBackground = background.runner();
    environment.clock = clock;
    environment.settings = settings;
    environment.rank = [](std::vector<SearchCandidate> list, const SearchIntent&,
                          const SearchContext&, bool, std::stop_token) { return list; };
    environment.health = health;
    environment.reranker = reranker;
    connectFollowUpPasses(model, environment);
    int rowWrites = 0;
    model.observe([&rowWrites](LauncherViewModel::Field field) {
      if (field == LauncherViewModel::Field::candidates) ++rowWrites;
    });

    search("plan");
    EXPECT_EQ(reranker->calls, 1);
    EXPECT_EQ(rowWrites, 1);  // the paint; the rerank republished nothing
    EXPECT_EQ(model.statusMessage(), "3 results");
    EXPECT_FALSE(model.isSearching());
    if (row.doubted) {
      EXPECT_EQ(health->current, LocalAIStatus::notWorking("It stopped while searching."));
      EXPECT_EQ(health->refreshes, 1);
    } else {
      EXPECT_EQ(health->current.state, LocalAIStatus::State::working);
      EXPECT_EQ(health->refreshes, 0);
    }
  }
}

TEST_F(LauncherSearchTest, aBrokenLocalAIIsNamedOnTheStatusLineAndNotAsked) {
  settings->setVizaAssistanceEnabled(true);
  rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan-b.txt")};
  auto health = std::make_shared<FakeHealth>();
  health->current = LocalAIStatus::notWorking("The model could not load.");
  auto reranker = std::make_shared<FakeReranker>();
  LauncherViewModel& model = make();
  FollowUpPasses::Environment environment;
  environment.mainLoop = &loop;
  environment.runInBackground = background.runner();
  environment.clock = clock;
  environment.settings = settings;
  environment.health = health;
  environment.reranker = reranker;
  connectFollowUpPasses(model, environment);
  search("plan");
  EXPECT_EQ(reranker->calls, 0);
  EXPECT_EQ(model.statusMessage(), "2 results \u00B7 Local AI isn't working (Ctrl+, to fix)");
  EXPECT_FALSE(model.isSearching());
}

}  // namespace
}  // namespace mivora
