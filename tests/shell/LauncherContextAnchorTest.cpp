// The launcher anchors a question about past activity at an earlier choice whose query named
// the same thing, and general ranking tags what changed near that moment.

#include <chrono>
#include <optional>
#include <vector>

#include "shell/LauncherViewModelHarness.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::namedFile;

class LauncherContextAnchorTest : public shelltest::LauncherViewModelTest {
 protected:
  LauncherContextAnchorTest() {
    settings->setFilesEnabled(true);
    planOf = [](std::string_view query) {
      MivoraPlan plan = plainPlan(query);
      plan.route = MivoraPlan::Route::activity;
      plan.anchorTerms = {"budget", "review"};
      return plan;
    };
  }

  LauncherViewModel& makeRecordingContexts() {
    LauncherServices s = services();
    s.choiceRecords = [this] { return choices; };
    s.fetch = [this, fetch = s.fetch](const MivoraQueryPlan& plan, const std::string& rawQuery,
                                      const SearchContext& context, std::stop_token stop) {
      contexts.push_back(context);
      return fetch(plan, rawQuery, context, stop);
    };
    vm = std::make_unique<LauncherViewModel>(s, nullptr, false, false);
    return *vm;
  }

  Date now() const { return clock->now(); }

  std::vector<ChoiceRecord> choices;
  std::vector<SearchContext> contexts;
};

TEST_F(LauncherContextAnchorTest, aRecentChoiceAnchorsTheQuestionAndTagsFilesChangedNearIt) {
  settings->setLearnFromChoices(true);
  const Date chosen = now() - 10min;
  choices = {{"budget review slides", "/home/ana/slides.odp", chosen}};
  SearchCandidate::Fields near{.id = "/home/ana/notes.txt",
                               .title = "notes.txt",
                               .path = Url::fromFilePath("/home/ana/notes.txt"),
                               .modifiedAt = chosen - 5min};
  SearchCandidate::Fields far = near;
  far.id = "/home/ana/old.txt";
  far.title = "old.txt";
  far.path = Url::fromFilePath(far.id);
  far.modifiedAt = chosen - 2h;
  rowsFor["notes"] = {SearchCandidate(near), SearchCandidate(far)};

  LauncherViewModel& model = makeRecordingContexts();
  search("notes");

  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back().mivoraAnchor, chosen);
  std::optional<std::string> nearWhy;
  std::optional<std::string> farWhy;
  for (const SearchCandidate& shown : model.candidates()) {
    if (shown.id() == near.id) nearWhy = shown.metadataValue("why");
    if (shown.id() == far.id) farWhy = shown.metadataValue("why");
  }
  ASSERT_TRUE(nearWhy);
  EXPECT_NE(nearWhy->find("modified-near-selection"), std::string::npos) << *nearWhy;
  EXPECT_EQ(farWhy.value_or("").find("modified-near-selection"), std::string::npos);
}

TEST_F(LauncherContextAnchorTest, withoutLearningNoChoiceIsRead) {
  settings->setLearnFromChoices(false);
  choices = {{"budget review slides", "/home/ana/slides.odp", now() - 10min}};
  rowsFor["notes"] = {namedFile("notes.txt")};
  makeRecordingContexts();
  search("notes");
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back().mivoraAnchor, std::nullopt);
}

}  // namespace
}  // namespace mivora
