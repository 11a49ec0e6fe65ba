#include "core/understanding/planning/CodeMailPlanGrounding.h"

#include <algorithm>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "core/understanding/planning/PlannerWords.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora::codemail {
namespace {

constexpr std::size_t kPrefixLength = 4;
constexpr std::size_t kShortestRelatedTerm = 3;
constexpr std::size_t kLongestRelatedTerm = 16;
constexpr std::size_t kMostRelatedTerms = 8;

const std::unordered_set<std::string_view>& pronouns() {
  static const std::unordered_set<std::string_view> words = {"me", "my", "i", "us", "you", "we"};
  return words;
}

const std::unordered_set<std::string_view>& usageCues() {
  static const std::unordered_set<std::string_view> words = {
      "use",        "uses",       "used",    "using", "usage",  "usages", "reference",
      "references", "callers",    "call",    "calls", "called", "where"};
  return words;
}

std::vector<std::string> lowerWords(std::string_view textIn) {
  std::vector<std::string> words;
  for (const std::string& word : RuleBasedPlanner::words(textIn)) {
    words.push_back(text::lowercased(word));
  }
  return words;
}

bool isWordGrounded(const std::string& word, const PlanGrounding::WordSet& queryWords) {
  if (queryWords.contains(word)) return true;
  const std::size_t length = text::graphemeCount(word);
  if (length < kPrefixLength) return false;
  return std::any_of(queryWords.begin(), queryWords.end(), [&](const std::string& queryWord) {
    return queryWord.starts_with(word) ||
           (text::graphemeCount(queryWord) >= kPrefixLength && word.starts_with(queryWord));
  });
}

// A name has a word that is no kind word, programming language or pronoun: "Mail", "me" and
// "my screenshots" are not people.
bool mayBeName(std::string_view person) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  const auto isKindWord = [&](const std::string& word) {
    for (const auto* set : {&vocabulary.mail, &vocabulary.messages, &vocabulary.screenshot,
                            &vocabulary.image, &vocabulary.attachment, &vocabulary.codeNouns,
                            &vocabulary.usage}) {
      if (set->contains(word)) return true;
    }
    return false;
  };
  const std::vector<std::string> words = lowerWords(person);
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return !isKindWord(word) && !CodeLanguage::named(word) && !pronouns().contains(word);
  });
}

bool overlapsIgnoringCase(const std::string& a, const std::string& b) {
  const std::string lowerA = text::lowercased(a);
  const std::string lowerB = text::lowercased(b);
  return lowerA.find(lowerB) != std::string::npos || lowerB.find(lowerA) != std::string::npos;
}

std::vector<std::string> mergedPeople(const QueryPlan& rules, const QueryPlan& model,
                                      const PlanGrounding::WordSet& queryWords) {
  std::vector<std::string> people = rules.people;
  for (const std::string& person : model.people) {
    if (!PlanGrounding::isGrounded(person, queryWords) || !mayBeName(person)) continue;
    const bool known = std::any_of(people.begin(), people.end(), [&](const std::string& existing) {
      return overlapsIgnoringCase(existing, person);
    });
    if (!known) people.push_back(person);
  }
  // A short name grows into the fuller grounded name the model gave ("anna" → "Anna Smith").
  for (std::string& person : people) {
    const std::string lower = text::lowercased(person);
    const std::size_t length = text::graphemeCount(person);
    for (const std::string& candidate : model.people) {
      if (text::lowercased(candidate).find(lower) != std::string::npos &&
          text::graphemeCount(candidate) > length && PlanGrounding::isGrounded(candidate, queryWords)) {
        person = candidate;
        break;
      }
    }
  }
  return people;
}

bool isRelatedTerm(const std::string& term) {
  const std::size_t length = text::graphemeCount(term);
  if (length < kShortestRelatedTerm || length > kLongestRelatedTerm) return false;
  const std::u32string codePoints = text::codePoints(term);
  if (!std::all_of(codePoints.begin(), codePoints.end(), text::isLetterOrDigit)) return false;
  return !PlanGrounding::genericTerms().contains(term);
}

std::vector<std::string> relatedTerms(const std::vector<std::string>& proposed) {
  std::vector<std::string> kept;
  for (const std::string& term : proposed) {
    std::string cleaned = text::lowercased(text::trimmedWhitespace(term));
    if (isRelatedTerm(cleaned)) kept.push_back(std::move(cleaned));
    if (kept.size() == kMostRelatedTerms) break;
  }
  return kept;
}

}  // namespace

const std::unordered_set<std::string_view>& PlanGrounding::genericTerms() {
  static const std::unordered_set<std::string_view> words = {
      "on",      "get",     "set",    "is",     "has",     "do",     "run",    "the",
      "and",     "for",     "with",   "data",   "info",    "value",  "item",   "list",
      "update",  "handle",  "handler", "process", "manager", "helper", "util",  "utils",
      "service", "call",    "make",   "new",    "app"};
  return words;
}

PlanGrounding::WordSet PlanGrounding::queryWords(std::string_view query) {
  WordSet words;
  for (std::string& word : lowerWords(query)) words.insert(std::move(word));
  return words;
}

bool PlanGrounding::isGrounded(std::string_view term, const WordSet& queryWords) {
  const std::vector<std::string> words = lowerWords(term);
  if (words.empty()) return false;
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return isWordGrounded(word, queryWords); });
}

QueryPlan PlanGrounding::merge(const QueryPlan& rules, const std::optional<QueryPlan>& model,
                               std::string_view query) {
  if (!model) return rules;
  const WordSet words = queryWords(query);
  QueryPlan merged = rules;
  const bool aboutPeople = rules.source == QueryPlan::Source::mail ||
                           rules.source == QueryPlan::Source::messages || rules.isConversation;
  if (aboutPeople) merged.people = mergedPeople(rules, *model, words);
  if (rules.source == QueryPlan::Source::code) {
    if (rules.conceptText.empty() && !rules.symbol && isGrounded(model->conceptText, words)) {
      merged.conceptText = text::lowercased(model->conceptText);
    }
    const bool asksForUsages = std::any_of(words.begin(), words.end(), [](const std::string& w) {
      return usageCues().contains(w);
    });
    if (model->wantsUsages && asksForUsages) merged.wantsUsages = true;
    merged.relatedTerms = relatedTerms(model->relatedTerms);
  }
  return merged;
}

}  // namespace mivora::codemail
