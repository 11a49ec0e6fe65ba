#include "core/ranking/RankingQuery.h"

#include <filesystem>
#include <set>

#include "core/ranking/RankingText.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryText.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

// "/" counts as a component; the empty piece after a trailing "/" does not.
std::size_t componentCount(const std::filesystem::path& path) {
  std::size_t count = 0;
  for (const auto& component : path) count += component.empty() ? 0 : 1;
  return count;
}

bool queryAsksForTabs(const SearchIntent& intent) {
  if (intent.resourceType == ResourceType::window()) return true;
  return QueryText::containsAny(intent.rawQuery, {"tab", "tabs"});
}

}  // namespace

RankingQuery::RankingQuery(const SearchIntent& searchIntent)
    : intent(searchIntent),
      hasKeywords(!searchIntent.keywords.empty()),
      joinedKeywords(text::joined(searchIntent.keywords, " ")),
      matchedJoinedKeywords(joinedKeywords),
      isTextLed(hasKeywords && !searchIntent.timeRange),
      mayNameExactly(false),
      asksForTabs(queryAsksForTabs(searchIntent)),
      namesNothing(searchIntent.namesNothing()),
      homeComponentCount(componentCount(paths::home().lexically_normal())) {
  lowercasedKeywords.reserve(intent.keywords.size());
  matchedKeywords.reserve(intent.keywords.size());
  for (const std::string& keyword : intent.keywords) {
    matchedKeywords.emplace_back(keyword);
    lowercasedKeywords.push_back(RankingText::lowercased(keyword));
    for (std::string& word : RankingText::letterDigitRuns(lowercasedKeywords.back())) {
      keywordWords.push_back(std::move(word));
    }
  }
  mayNameExactly = std::set(lowercasedKeywords.begin(), lowercasedKeywords.end()).size() >= 2;
  if (intent.sourceApplication) {
    lowercasedSourceApplication = RankingText::lowercased(*intent.sourceApplication);
  }
}

}  // namespace mivora
