// What the evaluation mode reads of the launcher beyond its fields: which rows it may count as
// a query's own (the launcher keeps the previous list on screen while a new query searches,
// so the list alone cannot tell), and when a search has settled: ended with every late step
// of it, also those that run on after the spinner has stopped.

#include "core/diagnostics/ViewModelLauncher.h"
#include "shell/LauncherViewModelHarness.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::ids;
using shelltest::namedFile;

class ViewModelLauncherTest : public shelltest::LauncherViewModelTest {
 protected:
  ViewModelLauncherTest() { settings->setFilesEnabled(true); }

  ViewModelLauncher& launch(bool startsBackgroundWork = false) {
    auto viewModel = std::make_unique<LauncherViewModel>(
        services(), /*onDismiss=*/nullptr, startsBackgroundWork, /*animatesLayout=*/false);
    viewModel->hooks.runFollowUpPasses = [this](LauncherViewModel& model,
                                                LauncherViewModel::SearchHandOver,
                                                std::function<void()> done) {
      // A rerank that runs on after the search call has ended, as the local model's does.
      if (reranks) rerank = model.searchDriver().holdSettling();
      done();
    };
    viewModel->hooks.showSuggestions = [this](LauncherViewModel& model) {
      suggestions = model.searchDriver().holdSettling();
    };
    launcher = std::make_unique<ViewModelLauncher>(std::move(viewModel));
    launcher->onChange([this] {
      if (ids(launcher->candidates()) != lastRows) heard.push_back(launcher->showsOwnRows());
      lastRows = ids(launcher->candidates());
      settledWhenHeard.push_back(launcher->isSettled());
    });
    return *launcher;
  }

  void type(const std::string& text) {
    launcher->setQuery(text);
    loop.advance(15ms);
    settle();
  }

  std::unique_ptr<ViewModelLauncher> launcher;
  std::vector<std::string> lastRows;
  std::vector<bool> heard;             // showsOwnRows at each change of the rows
  std::vector<bool> settledWhenHeard;  // isSettled at each change heard
  bool reranks = false;
  WorkHolds::Hold rerank;
  WorkHolds::Hold suggestions;
};

TEST_F(ViewModelLauncherTest, theRowsOfTheQueryBeforeAreNotTheNewQuerysOwnUntilItPaints) {
  rowsFor["plan"] = {namedFile("plan.txt")};
  rowsFor["notes"] = {namedFile("notes.txt")};
  ViewModelLauncher& evaluated = launch();
  type("plan");
  heard.clear();

  evaluated.setQuery("notes");

  EXPECT_EQ(ids(evaluated.candidates()), std::vector<std::string>{"/home/ana/plan.txt"});
  EXPECT_FALSE(evaluated.showsOwnRows()) << "still the list of \"plan\"";
  EXPECT_TRUE(heard.empty());

  loop.advance(15ms);
  settle();

  EXPECT_EQ(ids(evaluated.candidates()), std::vector<std::string>{"/home/ana/notes.txt"});
  EXPECT_TRUE(evaluated.showsOwnRows());
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.front()) << "heard at the paint, as the query's own";
}

TEST_F(ViewModelLauncherTest, aSearchSettlesOnceItsLateStepsHaveEndedNotWhenTheSpinnerStops) {
  rowsFor["notes"] = {namedFile("notes.txt")};
  reranks = true;
  ViewModelLauncher& evaluated = launch();

  evaluated.setQuery("notes");
  loop.advance(3s);  // the spinner's watchdog stops it while the search still fetches
  EXPECT_FALSE(evaluated.isSearching());
  EXPECT_FALSE(evaluated.isSettled());

  settle();  // painted, the call ended; the rerank runs on
  EXPECT_EQ(ids(evaluated.candidates()), std::vector<std::string>{"/home/ana/notes.txt"});
  EXPECT_FALSE(evaluated.isSettled());
  settledWhenHeard.clear();

  rerank.reset();
  settle();
  EXPECT_TRUE(evaluated.isSettled());
  EXPECT_EQ(settledWhenHeard, std::vector<bool>{true}) << "the settling is heard";

  evaluated.setQuery("notes again");
  EXPECT_FALSE(evaluated.isSettled()) << "a new query unsettles it at once";
}

TEST_F(ViewModelLauncherTest, theStartUpAndAnEmptyQuerysSuggestionsHoldTheSettling) {
  ViewModelLauncher& evaluated = launch(/*startsBackgroundWork=*/true);
  EXPECT_FALSE(evaluated.isSettled()) << "starting up";
  settle();
  EXPECT_FALSE(evaluated.isSettled()) << "the first suggestions are being built";
  suggestions.reset();
  settle();
  EXPECT_TRUE(evaluated.isSettled());

  evaluated.setQuery("");
  EXPECT_FALSE(evaluated.isSettled());
  suggestions.reset();
  settle();
  EXPECT_TRUE(evaluated.isSettled());
}

TEST_F(ViewModelLauncherTest, aLateStepOfAnOlderQueryNoLongerHoldsTheSettling) {
  rowsFor["plan"] = {namedFile("plan.txt")};
  reranks = true;
  ViewModelLauncher& evaluated = launch();
  type("plan");
  WorkHolds::Hold olderRerank = std::move(rerank);
  reranks = false;

  type("notes");

  EXPECT_TRUE(evaluated.isSettled());
  olderRerank.reset();
  settle();
  EXPECT_TRUE(evaluated.isSettled());
}

}  // namespace
}  // namespace mivora
