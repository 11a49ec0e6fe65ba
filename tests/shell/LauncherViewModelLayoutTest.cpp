// The launcher view model's own state: its start, the panel size it asks for, the count texts
// of the status line, stage timings and the small derived getters.

#include <functional>

#include "core/shell/StatusText.h"
#include "shell/LauncherViewModelHarness.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::inSection;
using shelltest::namedFile;
using Field = LauncherViewModel::Field;

const SearchCandidate kTopHit = inSection(namedFile("plan.txt"), "Top Hit");
const SearchCandidate kPlainRow = namedFile("notes.txt");
const std::vector<ResultAction> kMenu = {
    ResultAction(ResultAction::Kind::Case::open, "Open", "arrow.up.forward.app", "\u21B5")};

class LauncherLayoutTest : public shelltest::LauncherViewModelTest {};

TEST_F(LauncherLayoutTest, aNewViewModelStartsSmallAndReady) {
  settings->setPreviewPaneEnabled(true);
  LauncherViewModel& model = make(/*animatesLayout=*/true);
  EXPECT_EQ(model.panelHeight(), 64);
  EXPECT_FALSE(model.isPreviewShown());
  EXPECT_EQ(model.statusMessage(), "Ready");
  EXPECT_EQ(model.activeRerankSource(), RerankSource::local);
  EXPECT_EQ(model.searchGeneration(), 0u);
  EXPECT_TRUE(model.previewVisible());
  EXPECT_FALSE(model.isSearching());
  EXPECT_EQ(model.selectedIndex(), 0);
}

TEST_F(LauncherLayoutTest, thePanelSizeFollowsWhatIsShown) {
  struct Row {
    std::string name;
    std::function<void(LauncherViewModel&)> arrange;
    double height;
    double width;
  };
  const std::vector<Row> rows = {
      {"emptyQuery", [](LauncherViewModel&) {}, 64, 680},
      {"querySearchingWithoutRows", [](LauncherViewModel& m) { m.setQuery("plan"); }, 64, 680},
      {"queryWithNoResults",
       [](LauncherViewModel& m) {
         m.setQuery("plan");
         m.setIsSearching(false);
       },
       208, 680},
      {"noResultsAndIntentLine",
       [](LauncherViewModel& m) {
         m.setQuery("plan");
         m.setIsSearching(false);
         m.setDetectedIntentDescription("Documents");
       },
       242, 680},
      {"filterStripWhileSearching", [](LauncherViewModel& m) { m.setQuery("plan @f"); }, 104, 680},
      {"oneTopHit", [](LauncherViewModel& m) { m.setCandidates({kTopHit}); }, 210, 680},
      {"oneRowWithoutSection", [](LauncherViewModel& m) { m.setCandidates({kPlainRow}); }, 166,
       680},
      {"previewWantedWithoutRows", [](LauncherViewModel& m) { m.setPreviewVisible(true); }, 64,
       680},
      {"previewWithOneRow",
       [](LauncherViewModel& m) {
         m.setPreviewVisible(true);
         m.setCandidates({kPlainRow});
       },
       400, 980},
      {"menuOpenOnOneRow",
       [](LauncherViewModel& m) {
         m.setCandidates({kPlainRow});
         m.setActionsMenuItems(kMenu);
       },
       350, 680},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LauncherViewModel& model = make();
    row.arrange(model);
    EXPECT_EQ(model.panelHeight(), row.height);
    EXPECT_EQ(model.isPreviewShown() ? 980 : 680, row.width);
  }
}

TEST_F(LauncherLayoutTest, animatedLayoutTellsEachChangeAndAppliesABurstOnce) {
  LauncherViewModel& model = make(/*animatesLayout=*/true);
  model.setCandidates({kPlainRow});
  model.setDetectedIntentDescription("Documents");
  model.setPreviewVisible(true);
  EXPECT_EQ(layoutCalls, (std::vector<Size>{{680, 166}, {680, 200}, {980, 400}}));
  EXPECT_EQ(model.panelHeight(), 64);  // nothing applied within the turn
  EXPECT_FALSE(model.isPreviewShown());

  loop.runPending();
  EXPECT_EQ(model.panelHeight(), 400);
  EXPECT_TRUE(model.isPreviewShown());
  EXPECT_EQ(writes[Field::panelHeight], 1);
  EXPECT_EQ(layoutCalls.size(), 4u);
  EXPECT_EQ(layoutCalls.back(), (Size{980, 400}));
}

TEST_F(LauncherLayoutTest, unanimatedLayoutAppliesAtOnceAndTellsNobody) {
  LauncherViewModel& model = make(/*animatesLayout=*/false);
  model.setCandidates({kTopHit});
  EXPECT_EQ(model.panelHeight(), 210);
  model.setPreviewVisible(true);
  EXPECT_EQ(model.panelHeight(), 400);
  EXPECT_TRUE(model.isPreviewShown());
  EXPECT_TRUE(layoutCalls.empty());
}

TEST_F(LauncherLayoutTest, anUnchangedTargetWritesNothing) {
  LauncherViewModel& model = make(/*animatesLayout=*/true);
  model.updatePanelHeight();
  model.setCandidates({});  // still no rows: the same 64
  loop.runPending();
  EXPECT_EQ(writes[Field::panelHeight], 0);
  EXPECT_EQ(writes[Field::isPreviewShown], 0);
  EXPECT_TRUE(layoutCalls.empty());
}

TEST(StatusTextTest, countsReadAsTheStatusLineShowsThem) {
  const std::vector<std::pair<std::size_t, std::string>> rows = {
      {0, "No results"}, {1, "1 result"},      {2, "2 results"},
      {30, "30 results"}, {31, "30+ results"}, {500, "30+ results"},
  };
  for (const auto& [count, text] : rows) EXPECT_EQ(StatusText::results(count), text) << count;
}

TEST_F(LauncherLayoutTest, stageMarksCountWholeMillisecondsSinceTheSearchStarted) {
  LauncherViewModel& model = make();
  model.searchDriver().beginStages(clock->now());
  clock->advance(12ms + 999us);
  model.searchDriver().mark("retrieve");
  clock->advance(30ms);
  model.searchDriver().mark("paint");
  EXPECT_EQ(model.searchDriver().debugStages(),
            (std::vector<LauncherViewModel::Stage>{{"retrieve", 12}, {"paint", 42}}));
}

TEST_F(LauncherLayoutTest, theSelectedCandidateExistsOnlyInsideTheList) {
  LauncherViewModel& model = make();
  model.setCandidates({kTopHit, kPlainRow});
  const std::vector<std::pair<int, std::optional<std::string>>> rows = {
      {0, kTopHit.id()}, {1, kPlainRow.id()}, {2, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [index, id] : rows) {
    model.setSelectedIndex(index);
    const std::optional<SearchCandidate> selected = model.selectedCandidate();
    EXPECT_EQ(selected ? std::optional(selected->id()) : std::nullopt, id) << index;
  }
}

TEST_F(LauncherLayoutTest, closingTheActionsMenuForgetsItsTargetAndKeepsItsTitle) {
  LauncherViewModel& model = make();
  model.setCandidates({kPlainRow});
  model.actionsMenu().open(kPlainRow, "Open With…", kMenu);
  model.actionsMenu().enterSubmenu("notes.txt", kMenu);
  model.setActionsSelectedIndex(2);
  model.actionsMenu().close();
  EXPECT_TRUE(model.actionsMenuItems().empty());
  EXPECT_FALSE(model.isActionsMenuOpen());
  EXPECT_TRUE(model.actionsMenu().stack().empty());
  EXPECT_FALSE(model.actionsMenu().target());
  EXPECT_EQ(model.actionsSelectedIndex(), 0);
  EXPECT_EQ(model.actionsMenuTitle(), "notes.txt");
  EXPECT_EQ(model.panelHeight(), 166);

  const int menuWrites = writes[Field::actionsMenuItems];
  model.actionsMenu().close();  // already closed: the items are not written again
  EXPECT_EQ(writes[Field::actionsMenuItems], menuWrites);
}

TEST(LauncherPermissionGuidance, noticesThatAskToGrantSomethingAreGuidance) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"Open System Settings to turn on calendar context", true},
      {"Enable activity recording to search this", true},
      {"ALLOW calendar access", true},
      {"Files around your standup", false},
      {"Allowances from last month", false},  // "allow" without the blank after it
      {"enabled sources found nothing", false},
  };
  for (const auto& [notice, guidance] : rows) {
    EXPECT_EQ(LauncherViewModel::isPermissionGuidance(notice), guidance) << notice;
  }
}

// Counts the start-up calls the launcher makes of code and mail intelligence.
class CountingCodeMail final : public CodeMailPlanner {
 public:
  std::vector<std::string> knownPeople() const override { return {}; }
  bool isEnabled() const override { return false; }
  bool isModelAvailable() const override { return false; }
  void prewarm() override { ++prewarms; }
  void rebuildMailIndex(const std::string&, std::function<void()>) override { ++rebuilds; }
  void stopWatchingMail() override { ++stops; }
  int prewarms = 0;
  int rebuilds = 0;
  int stops = 0;
};

TEST_F(LauncherLayoutTest, startUpShowsIndexingThenSuggestionsAndAsksOnlyWhatIsSwitchedOn) {
  struct Row {
    std::string name;
    bool mail;
    bool onDevice;
  };
  for (const Row& row : std::vector<Row>{{"bothOff", false, false}, {"bothOn", true, true}}) {
    SCOPED_TRACE(row.name);
    settings->setMailEnabled(row.mail);
    settings->setAppleIntelligenceEnabled(row.onDevice);
    auto codeMail = std::make_shared<CountingCodeMail>();
    LauncherServices s = services();
    s.codeMail = codeMail;
    int prepared = 0;
    s.prepareIndex = [&prepared] { ++prepared; };
    LauncherViewModel model(std::move(s), nullptr, /*startsBackgroundWork=*/true,
                            /*animatesLayout=*/false);
    int suggestions = 0;
    model.hooks.showSuggestions = [&suggestions](LauncherViewModel&) { ++suggestions; };
    EXPECT_EQ(model.statusMessage(), "Ready");

    loop.runPending();
    EXPECT_EQ(model.statusMessage(), "Indexing your files\u2026");
    EXPECT_EQ(codeMail->prewarms, row.onDevice ? 1 : 0);
    EXPECT_EQ(suggestions, 0);

    settle();
    EXPECT_EQ(codeMail->rebuilds, row.mail ? 1 : 0) << "in the background";
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(suggestions, 1);
  }
}

TEST_F(LauncherLayoutTest, switchingMailOnBuildsItsIndexWithoutARestartAndOffStopsFollowingIt) {
  settings->setMailEnabled(false);
  auto codeMail = std::make_shared<CountingCodeMail>();
  LauncherServices s = services();
  s.codeMail = codeMail;
  LauncherViewModel model(std::move(s), nullptr, /*startsBackgroundWork=*/true,
                          /*animatesLayout=*/false);
  settle();
  EXPECT_EQ(codeMail->rebuilds, 0);

  settings->setMailEnabled(true);
  settle();
  EXPECT_EQ(codeMail->rebuilds, 1);
  EXPECT_EQ(codeMail->stops, 0);

  settings->setMailEnabled(false);
  settle();
  EXPECT_EQ(codeMail->rebuilds, 1);
  EXPECT_EQ(codeMail->stops, 1);
}

TEST_F(LauncherLayoutTest, aFocusRequestShowsSuggestionsOnlyForABlankQuery) {
  LauncherViewModel& model = make();
  int suggestions = 0;
  model.hooks.showSuggestions = [&suggestions](LauncherViewModel&) { ++suggestions; };
  model.setQuery("  \n");
  const int afterTyping = suggestions;
  model.requestFocus();
  EXPECT_EQ(model.focusRequestToken(), 1);
  EXPECT_EQ(suggestions, afterTyping + 1);

  model.setQuery("plan");
  model.requestFocus();
  EXPECT_EQ(model.focusRequestToken(), 2);
  EXPECT_EQ(suggestions, afterTyping + 1);
}

}  // namespace
}  // namespace mivora
