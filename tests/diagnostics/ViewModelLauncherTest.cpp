// Which rows the evaluation mode may count as a query's own: the launcher keeps the previous
// list on screen while a new query searches, so the list alone cannot tell.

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

  ViewModelLauncher& launch() {
    launcher = std::make_unique<ViewModelLauncher>(std::make_unique<LauncherViewModel>(
        services(), /*onDismiss=*/nullptr, /*startsBackgroundWork=*/false,
        /*animatesLayout=*/false));
    launcher->onRowsShown([this] { heard.push_back(launcher->showsOwnRows()); });
    return *launcher;
  }

  void type(const std::string& text) {
    launcher->setQuery(text);
    loop.advance(15ms);
    settle();
  }

  std::unique_ptr<ViewModelLauncher> launcher;
  std::vector<bool> heard;  // showsOwnRows at each write of the rows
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

}  // namespace
}  // namespace mivora
