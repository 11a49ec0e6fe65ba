#include "core/model/QueryMemory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "core/runtime/Text.h"

namespace mivora::QueryMemory {
namespace {

// Match strengths.
constexpr double kSameQueryStrength = 1.0;
constexpr double kSameWordsStrength = 0.9;
constexpr double kPrefixBase = 0.55;
constexpr double kWordPrefixBase = 0.45;
constexpr double kLengthShare = 0.35;  // added in proportion to how much of the query is typed
constexpr std::size_t kMinimumPrefixCharacters = 2;
constexpr std::size_t kMinimumPrefixWords = 2;

// Weighting of choices.
constexpr std::chrono::seconds kRepeatWindow{120};
constexpr std::chrono::seconds kReplacementWindow{1800};
constexpr double kReplacedWeight = 0.2;
constexpr double kHalfLifeDays = 60;
constexpr double kSecondsPerDay = 86400;

// 1 − e^(−sum) rounds to 1 for large sums; affinities stay below 1.
const double kLargestAffinity = std::nextafter(1.0, 0.0);

std::vector<std::string_view> words(std::string_view normalForm) {
  std::vector<std::string_view> list;
  std::size_t start = 0;
  while (start < normalForm.size()) {
    const std::size_t end = std::min(normalForm.find(' ', start), normalForm.size());
    if (end > start) list.push_back(normalForm.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

// Prefix at a character boundary: "e" does not begin "é" written as "e" and a combining accent.
bool beginsWith(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  if (text.size() == prefix.size()) return true;
  return text::graphemePrefix(text, text::graphemeCount(prefix)).size() == prefix.size();
}

// Every current word is found among the remembered words, each remembered word serving once:
// exactly, or for the last current word (still being typed) as the start of a remembered word.
bool wordsArePrefixOfRemembered(const std::vector<std::string_view>& current,
                                std::vector<std::string_view> remembered) {
  if (current.size() < kMinimumPrefixWords) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const bool isLast = i + 1 == current.size();
    const auto found =
        std::find_if(remembered.begin(), remembered.end(), [&](std::string_view word) {
          return isLast ? beginsWith(word, current[i]) : word == current[i];
        });
    if (found == remembered.end()) return false;
    remembered.erase(found);
  }
  return true;
}

double lengthRatio(std::string_view current, std::string_view remembered) {
  const auto currentLength = static_cast<double>(text::graphemeCount(current));
  const auto rememberedLength = static_cast<double>(text::graphemeCount(remembered));
  return std::min(currentLength / rememberedLength, 1.0);
}

double strengthOfNormalForms(std::string_view current, std::string_view remembered) {
  if (current.empty() || remembered.empty()) return 0;
  if (current == remembered) return kSameQueryStrength;
  const auto currentWords = words(current);
  const auto rememberedWords = words(remembered);
  if (std::set(currentWords.begin(), currentWords.end()) ==
      std::set(rememberedWords.begin(), rememberedWords.end())) {
    return kSameWordsStrength;
  }
  if (text::graphemeCount(current) >= kMinimumPrefixCharacters && beginsWith(remembered, current)) {
    return kPrefixBase + kLengthShare * lengthRatio(current, remembered);
  }
  if (wordsArePrefixOfRemembered(currentWords, rememberedWords)) {
    return kWordPrefixBase + kLengthShare * lengthRatio(current, remembered);
  }
  return 0;
}

struct Match {
  double strength = 0;
  std::string normalForm;
};

struct CountedChoice {
  const ChoiceRecord* choice;
  const Match* match;
};

double ageWeight(Date date, Date now) {
  const double ageSeconds = std::max(0.0, std::chrono::duration<double>(now - date).count());
  return std::exp2(-(ageSeconds / kSecondsPerDay) / kHalfLifeDays);
}

// Adds the choices of one normal form, in date order, to the sums by candidate id.
void addChoicesOfOneQuery(const std::vector<const CountedChoice*>& group, Date now,
                          std::unordered_map<std::string, double>& sums) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // The first later choice of another result decides whether a choice was soon replaced.
  std::vector<std::size_t> nextOtherResult(group.size(), kNone);
  for (std::size_t i = group.size(); i-- > 1;) {
    const bool differs = group[i]->choice->candidateID != group[i - 1]->choice->candidateID;
    nextOtherResult[i - 1] = differs ? i : nextOtherResult[i];
  }

  std::unordered_map<std::string_view, Date> previousPick;  // by candidate id
  for (std::size_t i = 0; i < group.size(); ++i) {
    const ChoiceRecord& choice = *group[i]->choice;
    const auto [previous, isFirst] = previousPick.try_emplace(choice.candidateID, choice.date);
    const bool isRepeat = !isFirst && choice.date - previous->second < kRepeatWindow;
    previous->second = choice.date;
    if (isRepeat) continue;

    const std::size_t next = nextOtherResult[i];
    const bool replaced =
        next != kNone && group[next]->choice->date - choice.date <= kReplacementWindow;
    const double weight = replaced ? kReplacedWeight : 1.0;
    sums[choice.candidateID] += weight * group[i]->match->strength * ageWeight(choice.date, now);
  }
}

}  // namespace

std::string normalize(std::string_view query) {
  const std::u32string codePoints = text::codePoints(text::nfc(text::lowercased(query)));
  std::u32string joined;
  joined.reserve(codePoints.size());
  bool pendingSpace = false;
  for (const char32_t codePoint : codePoints) {
    if (text::isWhitespace(codePoint)) {
      pendingSpace = !joined.empty();
      continue;
    }
    if (pendingSpace) joined.push_back(U' ');
    pendingSpace = false;
    joined.push_back(codePoint);
  }
  return text::utf8(joined);
}

double matchStrength(std::string_view current, std::string_view remembered) {
  return strengthOfNormalForms(normalize(current), normalize(remembered));
}

std::unordered_map<std::string, double> affinities(std::string_view query,
                                                   const std::vector<ChoiceRecord>& history,
                                                   Date now) {
  const std::string current = normalize(query);
  if (current.empty()) return {};

  // Remembered queries repeat a lot; each distinct one is normalised and matched once.
  std::unordered_map<std::string_view, Match> matches;
  std::vector<CountedChoice> counted;
  for (const ChoiceRecord& choice : history) {
    auto [entry, isNew] = matches.try_emplace(choice.query);
    if (isNew) {
      entry->second.normalForm = normalize(choice.query);
      entry->second.strength = strengthOfNormalForms(current, entry->second.normalForm);
    }
    if (entry->second.strength > 0) counted.push_back({&choice, &entry->second});
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.choice->date < b.choice->date; });

  // Repeats and replacements are judged only among choices of the same normal form.
  std::unordered_map<std::string_view, std::vector<const CountedChoice*>> byQuery;
  for (const CountedChoice& choice : counted) byQuery[choice.match->normalForm].push_back(&choice);

  std::unordered_map<std::string, double> sums;
  for (const auto& [normalForm, group] : byQuery) addChoicesOfOneQuery(group, now, sums);

  std::unordered_map<std::string, double> result;
  for (const auto& [candidateId, sum] : sums) {
    if (sum > 0) result.emplace(candidateId, std::min(-std::expm1(-sum), kLargestAffinity));
  }
  return result;
}

}  // namespace mivora::QueryMemory
