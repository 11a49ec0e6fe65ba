// How the launcher takes each change of its query: supersession by generation, the debounced
// search, the spinner's watchdog, the "@" filter suggestions and the detected-intent line.

#include "core/understanding/analysis/AtFilter.h"
#include "shell/LauncherViewModelHarness.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::namedFile;
using shelltest::numberedFiles;
using Field = LauncherViewModel::Field;

std::vector<std::string> triggers(const std::vector<AtFilterOption>& options) {
  std::vector<std::string> list;
  for (const AtFilterOption& option : options) list.push_back(option.trigger);
  return list;
}

class LauncherIntakeTest : public shelltest::LauncherViewModelTest {
 protected:
  LauncherIntakeTest() {
    rowsFor["plan"] = {namedFile("plan.txt"), namedFile("plan-b.txt")};
    rowsFor["notes"] = {namedFile("notes.txt"), namedFile("notes-2.txt"), namedFile("notes-3.txt")};
    make();
    vm->hooks.showSuggestions = [this](LauncherViewModel&) { ++suggestionsShown; };
  }
  int suggestionsShown = 0;
};

TEST_F(LauncherIntakeTest, onlyAChangeFollowedBy15QuietMillisecondsSearches) {
  struct Row {
    std::string name;
    std::chrono::milliseconds gap;
    std::vector<std::string> searched;
  };
  const std::vector<Row> rows = {
      {"secondLetter10MsLater", 10ms, {"pl"}},
      {"secondLetter15MsLater", 15ms, {"p", "pl"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    make();
    plannedQueries.clear();
    writes.clear();
    vm->setQuery("p");
    loop.advance(row.gap);
    vm->setQuery("pl");
    loop.advance(15ms);
    settle();
    EXPECT_EQ(plannedQueries, row.searched);
    EXPECT_EQ(vm->searchGeneration(), 2u);
  }
}

TEST_F(LauncherIntakeTest, aBurstOfTypingWritesSearchingOnce) {
  vm->setQuery("p");
  loop.advance(10ms);
  vm->setQuery("pl");
  EXPECT_EQ(vm->statusMessage(), "Searching\u2026");
  EXPECT_TRUE(vm->isSearching());
  EXPECT_EQ(writes[Field::statusMessage], 1);
  EXPECT_EQ(writes[Field::isSearching], 1);
}

TEST_F(LauncherIntakeTest, theWatchdogStopsTheSpinnerAfter3SecondsWithTheRowsThenShown) {
  search("notes");
  ASSERT_EQ(vm->statusMessage(), "3 results");

  vm->setQuery("plan");
  loop.advance(15ms);  // the search starts; its sources do not answer yet
  loop.advance(2984ms);
  EXPECT_TRUE(vm->isSearching());
  EXPECT_EQ(vm->statusMessage(), "Searching\u2026");

  loop.advance(1ms);
  EXPECT_FALSE(vm->isSearching());
  EXPECT_EQ(vm->statusMessage(), "3 results");  // the previous query's rows

  settle();  // the search was not cancelled: it still paints
  EXPECT_EQ(shelltest::ids(vm->candidates()).size(), 2u);
  EXPECT_EQ(vm->statusMessage(), "2 results");
}

TEST_F(LauncherIntakeTest, aWatchdogOfAnOlderQueryDoesNothing) {
  vm->setQuery("plan");
  loop.advance(2000ms);
  vm->setQuery("notes");  // its search waits on its sources
  loop.advance(1000ms);   // the first change's watchdog is due
  EXPECT_TRUE(vm->isSearching());
  EXPECT_EQ(vm->statusMessage(), "Searching\u2026");
}

TEST_F(LauncherIntakeTest, clearingTheQueryStopsEverythingAndShowsSuggestions) {
  search("notes");
  vm->setSelectedIndex(2);
  vm->setDetectedIntentDescription("Documents");
  vm->setQuery("plan");
  const LauncherViewModel::Task running = vm->searchDriver().searchTask();
  const std::uint64_t before = vm->searchGeneration();

  vm->setQuery(" \n ");
  EXPECT_EQ(vm->searchGeneration(), before + 1);
  EXPECT_TRUE(running->isCancelled());
  EXPECT_EQ(vm->selectedIndex(), 0);
  EXPECT_FALSE(vm->isSearching());
  EXPECT_FALSE(vm->detectedIntentDescription());
  EXPECT_EQ(suggestionsShown, 1);
  plannedQueries.clear();
  loop.advance(3000ms);
  settle();
  EXPECT_TRUE(plannedQueries.empty());
}

TEST_F(LauncherIntakeTest, theSameTextAgainSearchesAgainOnTheTrimmedText) {
  search("plan");
  search("plan");
  search("plan ");
  EXPECT_EQ(plannedQueries, (std::vector<std::string>{"plan", "plan", "plan"}));
  EXPECT_EQ(vm->searchGeneration(), 3u);
}

TEST_F(LauncherIntakeTest, whileRenamingTheTextIsANameAndOnlyTheLayoutFollows) {
  vm->setCandidates({namedFile("plan.txt")});
  vm->setActionsMenuItems({ResultAction(ResultAction::Kind::Case::rename, "Rename", "pencil")});
  vm->setIsRenaming(true);
  vm->setQuery("new name @f");
  loop.advance(3000ms);
  settle();
  EXPECT_EQ(vm->searchGeneration(), 0u);
  EXPECT_TRUE(plannedQueries.empty());
  EXPECT_TRUE(vm->isActionsMenuOpen());
  EXPECT_TRUE(vm->atFilterSuggestions().empty());
}

TEST_F(LauncherIntakeTest, aSearchTaskCancelledInItsWaitStopsTheSpinnerAndSearchesNothing) {
  vm->setQuery("plan");
  vm->searchDriver().searchTask()->cancel();  // as starting a rename does
  loop.advance(15ms);
  EXPECT_FALSE(vm->isSearching());
  EXPECT_TRUE(plannedQueries.empty());
}

TEST_F(LauncherIntakeTest, anAtTokenAtTheEndOffersTheFiltersItsLettersBegin) {
  std::vector<std::string> everyTrigger = triggers(AtFilter::options());
  ASSERT_EQ(everyTrigger.size(), 14u);
  struct Row {
    std::string query;
    std::vector<std::string> offered;
  };
  const std::vector<Row> rows = {
      {"report @", everyTrigger},
      {"@f", {"file", "folder"}},
      {"report @c", {"csv", "code", "clipboard"}},
      {"report @C", {"csv", "code", "clipboard"}},
      {"report @x", {}},
      {"report @fo1", {}},
      {"report @fo-", {}},
      {"report @fo ", {}},
      {"report", {}},
  };
  for (const Row& row : rows) {
    vm->setQuery(row.query);
    EXPECT_EQ(triggers(vm->atFilterSuggestions()), row.offered) << row.query;
  }
}

TEST_F(LauncherIntakeTest, unchangedFilterSuggestionsAreNotWrittenAgain) {
  vm->setQuery("report @f");
  vm->setQuery("report @f");
  vm->setQuery("report @fo");  // now only "folder"
  EXPECT_EQ(writes[Field::atFilterSuggestions], 2);
}

TEST_F(LauncherIntakeTest, choosingAFilterCompletesTheTokenAndSearches) {
  vm->setQuery("report @fo");
  const std::uint64_t before = vm->searchGeneration();
  vm->applyAtFilter(AtFilter::options()[1]);
  EXPECT_EQ(vm->query(), "report @folder ");
  EXPECT_TRUE(vm->atFilterSuggestions().empty());
  EXPECT_EQ(vm->searchGeneration(), before + 1);

  vm->setQuery("report @fo bar");
  vm->applyAtFilter(AtFilter::options()[1]);
  EXPECT_EQ(vm->query(), "report @fo bar");
}

TEST_F(LauncherIntakeTest, anIntentWithNothingToSayRemovesTheLineAndShrinksThePanel) {
  search("plan");
  vm->setCandidates({});
  SearchIntent pdfs({.resourceType = ResourceType::file(FileCategory::pdf), .keywords = {"plan"}});
  vm->updateIntentDescription(pdfs);
  ASSERT_TRUE(vm->detectedIntentDescription());
  const double withLine = vm->panelHeight();
  const int lineWrites = writes[Field::detectedIntentDescription];
  vm->updateIntentDescription(pdfs);  // the same line: not written again
  EXPECT_EQ(writes[Field::detectedIntentDescription], lineWrites);

  vm->updateIntentDescription(SearchIntent({.keywords = {"plan"}}));
  EXPECT_FALSE(vm->detectedIntentDescription());
  EXPECT_EQ(vm->panelHeight(), withLine - 34);
}

}  // namespace
}  // namespace mivora
