#include "core/ranking/SectionLeaders.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string_view>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/ranking/RankingText.h"
#include "core/ranking/ResultGrouping.h"

namespace mivora::SectionLeaders {
namespace {

// Lower goes first.
enum class Standing { exactName, definesSymbol, other };

bool readsExactly(std::string_view name, std::span<const std::string> words) {
  return std::ranges::equal(RankingText::letterDigitRuns(RankingText::lowercased(name)), words);
}

Standing standingOf(const SearchCandidate& candidate, std::span<const std::string> words) {
  if (candidate.type() != SearchCandidateType::file) return Standing::other;
  if (isNamedByWords(candidate, words)) return Standing::exactName;
  if (MetadataValue::isFlagSet(
          candidate.metadataValue(std::string(MetadataKey::definesSymbol)))) {
    return Standing::definesSymbol;
  }
  return Standing::other;
}

}  // namespace

bool isNamedByWords(const SearchCandidate& candidate, std::span<const std::string> words) {
  if (candidate.type() != SearchCandidateType::file || words.empty()) return false;
  const std::string& name = candidate.title();
  return readsExactly(name, words) ||
         readsExactly(RankingText::deletingPathExtension(name), words);
}

void lead(std::vector<SearchCandidate>& ranked, std::span<const std::string> words) {
  std::vector<Standing> standings;
  standings.reserve(ranked.size());
  for (const SearchCandidate& candidate : ranked) standings.push_back(standingOf(candidate, words));
  if (std::ranges::all_of(standings, [](Standing s) { return s == Standing::other; })) return;

  // The places each section holds, in list order.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> sections;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    std::string title = ResultGrouping::sectionTitle(ranked[i]);
    auto section = std::ranges::find(sections, title, [](const auto& entry) { return entry.first; });
    if (section == sections.end()) section = sections.insert(sections.end(), {std::move(title), {}});
    section->second.push_back(i);
  }

  // The section's leaders take its first places, each group in its ranked order.
  std::vector<std::size_t> source(ranked.size());
  for (const auto& [title, places] : sections) {
    std::vector<std::size_t> members = places;
    std::ranges::stable_sort(members, {}, [&](std::size_t i) { return standings[i]; });
    for (std::size_t k = 0; k < places.size(); ++k) source[places[k]] = members[k];
  }
  std::vector<SearchCandidate> reordered;
  reordered.reserve(ranked.size());
  for (const std::size_t i : source) reordered.push_back(std::move(ranked[i]));
  ranked = std::move(reordered);
}

void leadWithExactNames(std::vector<SearchCandidate>& ranked, std::span<const std::string> words) {
  const std::set<std::string_view> distinct(words.begin(), words.end());
  if (distinct.size() < 2) return;
  std::ranges::stable_partition(
      ranked, [&](const SearchCandidate& candidate) { return isNamedByWords(candidate, words); });
}

}  // namespace mivora::SectionLeaders
