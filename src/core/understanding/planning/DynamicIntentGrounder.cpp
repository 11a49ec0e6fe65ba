#include "core/understanding/planning/DynamicIntentGrounder.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/LocalizedText.h"
#include "core/understanding/analysis/QueryCharacters.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora {
namespace {

using WordSet = std::unordered_set<std::string>;
using CandidateRefs = std::vector<const SearchCandidate*>;

// Words of at least this many characters may differ by a typo and still count as the same.
constexpr std::size_t kMinTypoWordLength = 4;
constexpr std::size_t kMaxTypoEdits = 1;

WordSet words(std::string_view text) {
  std::vector<std::string> list = QueryText::words(text);
  return WordSet(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

bool sameWordBarATypo(std::string_view first, std::string_view second) {
  return query_characters::characterCount(first) >= kMinTypoWordLength &&
         query_characters::characterCount(second) >= kMinTypoWordLength &&
         FuzzyMatcher::editDistance(first, second, kMaxTypoEdits) <= kMaxTypoEdits;
}

bool nearlyContains(const WordSet& set, std::string_view word) {
  return std::ranges::any_of(
      set, [&](const std::string& member) { return sameWordBarATypo(member, word); });
}

// Whether a candidate's name stands for an application: they share a word, or one text
// contains the other.
class ApplicationName {
 public:
  explicit ApplicationName(std::string_view name) : name_(name), words_(words(name)) {}

  bool matches(std::string_view candidateName) const {
    const WordSet candidateWords = words(candidateName);
    const bool sharesWord = std::ranges::any_of(
        candidateWords, [&](const std::string& word) { return words_.contains(word); });
    return sharesWord || text::localizedCaseInsensitiveContains(candidateName, name_) ||
           text::localizedCaseInsensitiveContains(name_, candidateName);
  }

 private:
  std::string_view name_;
  WordSet words_;
};

// The name an application or window candidate gives an application; others give none.
std::optional<std::string_view> applicationNameOf(const SearchCandidate& candidate) {
  switch (candidate.type()) {
    case SearchCandidateType::application:
      return candidate.title();
    case SearchCandidateType::window:
      if (candidate.subtitle()) return *candidate.subtitle();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The name a candidate is filtered by: a window's subtitle, any other candidate's title.
std::optional<std::string_view> filterNameOf(const SearchCandidate& candidate) {
  if (candidate.type() != SearchCandidateType::window) return candidate.title();
  if (candidate.subtitle()) return *candidate.subtitle();
  return std::nullopt;
}

std::vector<std::string_view> applicationNames(std::span<const SearchCandidate> candidates) {
  std::vector<std::string_view> names;
  for (const SearchCandidate& candidate : candidates) {
    if (const auto name = applicationNameOf(candidate)) names.push_back(*name);
  }
  return names;
}

std::vector<std::string_view> distinct(std::span<const std::string_view> names) {
  std::vector<std::string_view> unique;
  for (std::string_view name : names) {
    if (std::ranges::find(unique, name) == unique.end()) unique.push_back(name);
  }
  return unique;
}

bool isMentioned(const std::string& nameWord, const WordSet& queryWords) {
  return queryWords.contains(nameWord) || nearlyContains(queryWords, nameWord);
}

// The share of the name's words that the query mentions, 0 for a name without words.
double mentionedShare(std::string_view name, const WordSet& queryWords) {
  const WordSet nameWords = words(name);
  if (nameWords.empty()) return 0;
  const auto mentioned = std::ranges::count_if(
      nameWords, [&](const std::string& word) { return isMentioned(word, queryWords); });
  return static_cast<double>(mentioned) / static_cast<double>(nameWords.size());
}

// The name whose words the query mentions best; among equal shares the first name wins.
std::optional<std::string> bestMentionedApp(const WordSet& queryWords,
                                            std::span<const std::string_view> names) {
  std::optional<std::string_view> best;
  double bestShare = 0;
  for (std::string_view name : distinct(names)) {
    const double share = mentionedShare(name, queryWords);
    if (share > bestShare) {
      best = name;
      bestShare = share;
    }
  }
  if (!best) return std::nullopt;
  return std::string(*best);
}

bool anyMatches(std::span<const std::string_view> names, std::string_view application) {
  const ApplicationName wanted(application);
  return std::ranges::any_of(names, [&](std::string_view name) { return wanted.matches(name); });
}

// The application the candidates are narrowed to; records a newly named one in `grounded`.
std::optional<std::string> chosenApplication(const WordSet& queryWords,
                                             std::span<const std::string_view> names,
                                             SearchIntent& grounded, bool& changed) {
  const std::optional<std::string>& known = grounded.sourceApplication;
  if (known && anyMatches(names, *known)) return known;
  if (auto mentioned = bestMentionedApp(queryWords, names)) {
    grounded.sourceApplication = mentioned;
    changed = true;
    return mentioned;
  }
  return known;
}

CandidateRefs keptCandidates(std::span<const SearchCandidate> candidates,
                             const std::optional<std::string>& application) {
  CandidateRefs kept;
  kept.reserve(candidates.size());
  const std::optional<ApplicationName> wanted =
      application ? std::optional<ApplicationName>(std::in_place, *application) : std::nullopt;
  for (const SearchCandidate& candidate : candidates) {
    if (wanted) {
      const auto name = filterNameOf(candidate);
      if (!name || !wanted->matches(*name)) continue;
    }
    kept.push_back(&candidate);
  }
  return kept;
}

bool hasType(const CandidateRefs& candidates, SearchCandidateType type) {
  return std::ranges::any_of(
      candidates, [type](const SearchCandidate* candidate) { return candidate->type() == type; });
}

// A window search whose application shows no windows, only the application itself.
bool windowSearchFindsOnlyTheApplication(std::string_view query, const SearchIntent& intent,
                                         const CandidateRefs& kept) {
  if (!intent.resourceType || intent.resourceType->kind != ResourceType::Kind::window) {
    return false;
  }
  if (QueryText::containsAny(query, {"tab", "tabs"})) return false;
  return !hasType(kept, SearchCandidateType::window) &&
         hasType(kept, SearchCandidateType::application);
}

void addWords(const std::optional<std::string>& text, WordSet& vocabulary) {
  if (!text) return;
  vocabulary.merge(words(*text));
}

WordSet vocabularyOf(const CandidateRefs& kept) {
  WordSet vocabulary;
  for (const SearchCandidate* candidate : kept) {
    vocabulary.merge(words(candidate->title()));
    addWords(candidate->subtitle(), vocabulary);
    addWords(candidate->windowTitle(), vocabulary);
    addWords(candidate->sourceUrl(), vocabulary);
    addWords(candidate->metadataValue(std::string(MetadataKey::tabURL)), vocabulary);
    addWords(candidate->metadataValue(std::string(MetadataKey::localSearchText)), vocabulary);
  }
  return vocabulary;
}

std::vector<std::string> survivingKeywords(const std::vector<std::string>& keywords,
                                           const WordSet& vocabulary) {
  std::vector<std::string> surviving;
  for (const std::string& keyword : keywords) {
    const std::string lower = query_characters::lowercased(keyword);
    if (vocabulary.contains(lower) || nearlyContains(vocabulary, lower)) {
      surviving.push_back(keyword);
    }
  }
  return surviving;
}

bool isGroundable(const std::optional<ResourceType>& resource) {
  return resource && (resource->kind == ResourceType::Kind::application ||
                      resource->kind == ResourceType::Kind::window);
}

}  // namespace

std::optional<SearchIntent> DynamicIntentGrounder::fallback(
    std::string_view query, const SearchIntent& intent,
    std::span<const SearchCandidate> candidates) {
  if (!isGroundable(intent.resourceType)) return std::nullopt;
  const WordSet queryWords = words(query);
  if (queryWords.empty()) return std::nullopt;

  SearchIntent grounded = intent;
  bool changed = false;
  const std::vector<std::string_view> names = applicationNames(candidates);
  const std::optional<std::string> application =
      chosenApplication(queryWords, names, grounded, changed);
  const CandidateRefs kept = keptCandidates(candidates, application);

  if (windowSearchFindsOnlyTheApplication(query, intent, kept)) {
    grounded.resourceType = ResourceType::application();
    changed = true;
  }

  std::vector<std::string> keywords = survivingKeywords(intent.keywords, vocabularyOf(kept));
  // Dropping every word without an application to narrow to would list every candidate: the
  // words were found nowhere, and the empty result stands.
  const bool dropsEveryWord = keywords.empty() && !intent.keywords.empty();
  if (dropsEveryWord && !grounded.sourceApplication) return changed ? std::optional(grounded) : std::nullopt;
  if (keywords != intent.keywords) {
    grounded.keywords = std::move(keywords);
    return grounded;
  }
  if (changed) return grounded;
  return std::nullopt;
}

}  // namespace mivora
