#include "core/model/ResultKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/files/PreviewService.h"
#include "core/ranking/ResultGrouping.h"
#include "core/shell/ResultActionRegistry.h"
#include "core/shell/presentation/ResultGroupingLabels.h"
#include "core/sources/SourceResultKinds.h"
#include "core/sources/SystemActionResultKinds.h"
#include "core/understanding/MivoraPlan.h"
#include "files/PreviewTestSupport.h"

namespace mivora {
namespace {

SearchCandidate candidateOf(SearchCandidateType type) {
  SearchCandidate::Fields fields;
  fields.id = "kind-test";
  fields.type = type;
  fields.title = "Row";
  fields.subtitle = "its subtitle";
  return SearchCandidate(std::move(fields));
}

// Puts a kind's own description back when a test has replaced it.
class KindRestorer {
 public:
  explicit KindRestorer(ResultKind original) : original_(std::move(original)) {}
  ~KindRestorer() { ResultKinds::add(std::move(original_)); }
  KindRestorer(const KindRestorer&) = delete;
  KindRestorer& operator=(const KindRestorer&) = delete;

 private:
  ResultKind original_;
};

TEST(ResultKindsTest, everyKindIsDescribedUnderItsOwnType) {
  registerResultKinds();
  for (const SearchCandidateType type : allCases<SearchCandidateType>()) {
    SCOPED_TRACE(std::string(toString(type)));
    ASSERT_TRUE(ResultKinds::has(type));
    const ResultKind& kind = ResultKinds::of(type);
    EXPECT_EQ(kind.type, type);
    ASSERT_TRUE(kind.actions);
    ASSERT_TRUE(kind.tile);
    EXPECT_FALSE(kind.actions(candidateOf(type), {}).empty());
    EXPECT_FALSE(kind.tile(candidateOf(type)).symbol.empty());
    // Only files are grouped and labelled by their file type.
    EXPECT_EQ(kind.sectionTitle.empty(), type == SearchCandidateType::file);
    EXPECT_EQ(kind.kindLabel.empty(), type == SearchCandidateType::file);
    // A route a choice teaches is one the planner knows by that name.
    if (kind.learnedRoute) {
      if (const auto route = kind.learnedRoute(candidateOf(type))) {
        EXPECT_TRUE(enumFromString<MivoraPlan::Route>(*route).has_value()) << *route;
      }
    }
  }
}

// A source that describes its kind anew changes what grouping, the row's label, the actions
// menu and the preview show, with nothing else to edit.
TEST(ResultKindsTest, groupingLabelsMenuAndPreviewFollowTheKindsDescription) {
  registerResultKinds();
  const KindRestorer restore(shortcutResultKind());
  ResultKind described = shortcutResultKind();
  described.sectionTitle = "Recipes";
  described.kindLabel = "Recipe";
  described.actions = [](const SearchCandidate&, const ResultKind::ActionContext&) {
    return std::vector{ResultAction::entry(ResultAction::Kind::Case::copyText, "Copy Recipe",
                                           "doc.on.doc", "Enter")};
  };
  described.quickActions = {ResultAction::entry(ResultAction::Kind::Case::copyText, "Copy",
                                                "doc.on.doc")};
  described.preview = ResultKind::PreviewLayout::clipboard;
  ResultKinds::add(std::move(described));

  SearchCandidate::Fields fields;
  fields.id = "recipe";
  fields.type = SearchCandidateType::shortcut;
  fields.title = "Bread";
  fields.subtitle = "subtitle only";
  fields.clipboardContent = "flour, water, salt";
  const SearchCandidate recipe(std::move(fields));

  EXPECT_EQ(ResultGrouping::sectionTitle(recipe), "Recipes");
  EXPECT_EQ(ResultGrouping::kindLabel(recipe), "Recipe");
  EXPECT_EQ(ResultActionRegistry::primaryTitle(recipe, false), "Copy Recipe");
  ASSERT_EQ(ResultActionRegistry::quickActions(recipe).size(), 1U);
  const PreviewContent preview =
      PreviewService::content(filestest::realPreviewServices(), recipe, {},
                              IndexPolicy::defaultPolicy(), std::nullopt);
  EXPECT_EQ(preview.snippet, std::optional<std::string>("flour, water, salt"));
}

}  // namespace
}  // namespace mivora
