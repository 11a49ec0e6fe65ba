#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/MatchReasons.h"
#include "core/runtime/Clock.h"
#include "core/shell/presentation/MatchReasonPhrases.h"
#include "core/sources/WindowSearchCapability.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeAccessibilityTree.h"
#include "platform/fake/FakeWindowDocuments.h"
#include "ranking/LexicalRankingSupport.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

const Date kNow = Date{} + 1'750'000'000s;

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

class WindowSearchCapabilityTest : public ::testing::Test {
 protected:
  void SetUp() override { useSettings(true, true); }

  void useSettings(bool capture, bool windows) {
    settings->setVisualMivoraEnabled(capture);
    settings->setActivityContextEnabled(true);
    settings->setWindowsEnabled(windows);
  }

  // A frame seen `minutesAgo` before now; its id as stored.
  std::string see(int minutesAgo, const std::string& app, std::optional<std::string> title,
                  const std::string& text, std::optional<std::string> url = std::nullopt) {
    ActivityFrame frame;
    frame.time = kNow - std::chrono::minutes(minutesAgo);
    frame.app = app;
    frame.title = std::move(title);
    frame.url = std::move(url);
    frame.text = text;
    return "frame::" + std::to_string(timeline->record(frame).id);
  }

  std::vector<SearchCandidate> search(std::vector<std::string> keywords,
                                      SearchAction action = SearchAction::search) {
    SearchIntent::Arguments arguments;
    arguments.keywords = std::move(keywords);
    arguments.action = action;
    return search(SearchIntent(arguments));
  }

  std::vector<SearchCandidate> search(const SearchIntent& intent) {
    SearchContext context;
    context.referenceDate = kNow;
    return capability.fetchCandidates("", intent, {}, context, {});
  }

  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<const Clock> clock = std::make_shared<ManualClock>(kNow);
  std::shared_ptr<ActivityStore> timeline =
      std::make_shared<ActivityStore>(std::nullopt, DatabaseFile::sleepFor, clock);
  std::shared_ptr<WindowCandidateProvider> windows =
      std::make_shared<WindowCandidateProvider>(WindowCandidateProvider::Services{
          .windows = [] {
            return std::vector<DesktopWindow>{{.id = 1, .applicationId = "org.example.Notes",
                                               .applicationName = "Notes", .processId = 2,
                                               .title = "Shopping"}};
          },
          .accessibility = [] { return AccessibilityTree::none(); },
          .trusted = [] { return true; },
          .storedObservations = [] { return std::vector<WindowObservation>{}; },
          .recordObservations = [](auto) {},
          .policy = [] { return IndexPolicy::defaultPolicy(); },
          .clock = clock,
          .documents = std::make_shared<FakeWindowDocuments>(),
      });
  WindowSearchCapability capability{{
      .provider = [this] { return windows; },
      .timeline = [this] { return timeline; },
      .formatSeenAt = [](Date) { return std::string("today"); },
      .settings = settings,
  }};
};

TEST_F(WindowSearchCapabilityTest, threeWordsFindAFrameHoldingTwoOfThem) {
  const std::string both = see(5, "Browser", "Plans", "alpha and betamax notes");
  see(4, "Browser", "Other", "alpha only");

  const auto candidates = search({"alpha", "beta", "gamma"});

  ASSERT_EQ(idsOf(candidates),
            (std::vector<std::string>{"win::org.example.Notes::Shopping", both}));
  const SearchCandidate& frame = candidates[1];
  EXPECT_EQ(frame.title(), "Plans");
  EXPECT_EQ(frame.subtitle(), "Seen in Browser · today");
  EXPECT_EQ(frame.localScore(), 0.6);
  EXPECT_EQ(frame.lastOpenedAt(), kNow - 5min);
  EXPECT_EQ(frame.originApp(), "Browser");
  EXPECT_EQ(frame.metadata(),
            (CandidateMetadata{{"visualEvidence", "true"},
                               {"localSearchText", "alpha and betamax notes"},
                               {"preview", "alpha and betamax notes"},
                               {"localContextOnly", "true"}}));
  EXPECT_EQ(candidates[0].localScore(), 0);
  // Two words are never relaxed.
  EXPECT_EQ(search({"alpha", "gamma"}).size(), 1u);
}

TEST_F(WindowSearchCapabilityTest, anUntitledFrameIsNamedAfterItsApplication) {
  see(3, "Preview", std::nullopt, "quarterly figures");
  const auto candidates = search({"quarterly"});
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[1].title(), "Visible content in Preview");
  EXPECT_FALSE(candidates[1].windowTitle());
}

TEST_F(WindowSearchCapabilityTest, aRepeatedMomentIsOfferedOnceAsItsNewest) {
  see(30, "Browser", "Plans", "roadmap draft", "https://x.org/p");
  const std::string newest = see(2, "Browser", "Plans", "roadmap final", "https://x.org/p");
  const std::string elsewhere = see(10, "Browser", "Plans", "roadmap", "https://x.org/q");

  EXPECT_EQ(idsOf(search({"roadmap"})),
            (std::vector<std::string>{"win::org.example.Notes::Shopping", newest, elsewhere}));
}

TEST_F(WindowSearchCapabilityTest, onlyLiveWindowsWithoutCaptureOrWhenSwitching) {
  see(3, "Preview", "Figures", "quarterly figures");
  const std::vector<std::string> live = {"win::org.example.Notes::Shopping"};

  EXPECT_EQ(idsOf(search({"quarterly"}, SearchAction::switchFocus)), live);
  EXPECT_EQ(idsOf(search({"q", "quarterly"})).size(), 2u);  // one letter is no term
  useSettings(false, true);
  EXPECT_EQ(idsOf(search({"quarterly"})), live);
  useSettings(true, false);
  EXPECT_TRUE(search({"quarterly"}).empty());
}

// The plan bridge gives find and open requests the action "open"; they still see what was on
// screen, and only a request to switch gets the live windows alone.
TEST_F(WindowSearchCapabilityTest, plainFindAndOpenRequestsAreAnsweredFromOnScreenText) {
  const std::string seen = see(3, "Viewer", "Figures", "quarterly figures");
  const std::vector<std::string> live = {"win::org.example.Notes::Shopping"};
  using Task = MivoraPlan::Task;
  for (const Task task : {Task::find, Task::open, Task::switchTo}) {
    MivoraPlan plan;
    plan.route = MivoraPlan::Route::windows;
    plan.task = task;
    plan.keywords = {"quarterly"};
    const std::vector<std::string> asked = capabilityIDs(plan);
    ASSERT_NE(std::ranges::find(asked, "window_search"), asked.end());
    std::vector<std::string> expected = live;
    if (task != Task::switchTo) expected.push_back(seen);
    EXPECT_EQ(idsOf(search(searchIntent(plan))), expected) << toString(task);
  }
}

}  // namespace
}  // namespace mivora

namespace mivora {
namespace {

// The phrases a row shows for a moment found by the words typed.
std::vector<std::string> rowPhrases(SearchCandidate frame, const std::vector<std::string>& words) {
  std::vector<std::string> tags;
  double lexical = 0;
  lexicalranking::lexicalRanker().computeTextScore(frame, lexicalranking::intentWith(words),
                                                   false, tags, lexical);
  for (const std::string& tag : tags) frame = MatchReasons::adding(tag, frame);
  return MatchReasons::phrases(frame, 2);
}

struct SeenRow {
  const char* name;
  std::optional<std::string> title;
  const char* text;
  const char* typed;
  std::vector<std::string> phrases;
};

class WindowSearchMomentReasons : public WindowSearchCapabilityTest,
                                  public testing::WithParamInterface<SeenRow> {};

TEST_P(WindowSearchMomentReasons, sayWhatTheTypedWordMatched) {
  const SeenRow& row = GetParam();
  const std::string id = see(5, "Firefox", row.title, row.text);
  const auto candidates = search({row.typed});
  const auto frame = std::ranges::find(candidates, id, &SearchCandidate::id);
  ASSERT_NE(frame, candidates.end());
  EXPECT_EQ(rowPhrases(*frame, {row.typed}), row.phrases);
}

INSTANTIATE_TEST_SUITE_P(
    WindowSearchCapability, WindowSearchMomentReasons,
    testing::Values(
        SeenRow{"ATitledWindowByItsOnScreenText", "Mozilla Firefox",
                "std::vector cppreference container reference", "cppreference",
                {"matches contents"}},
        SeenRow{"AnUntitledWindowByItsOnScreenText", "",
                "quarterly figures for the board", "quarterly", {"matches contents"}},
        SeenRow{"AWindowByItsTitleAndText", "Figures - Mozilla Firefox",
                "quarterly figures for the board", "figures", {}}),
    rowName);

}  // namespace
}  // namespace mivora
