#include "core/sources/SystemActionCandidateProvider.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/MetadataKey.h"
#include "core/model/SystemToggle.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/sources/Calculator.h"
#include "platform/ShortcutRunner.h"

namespace mivora {
namespace {

constexpr std::string_view kCalculationId = "calc:result";
constexpr std::string_view kCalculationHint = " · Enter copies the result";
constexpr std::string_view kTogglePrefix = "toggle:";
constexpr std::string_view kShortcutPrefix = "shortcut:";
constexpr std::string_view kShortcutSubtitle = "Shortcut";
constexpr double kCalculationScore = 0.95;

// Which way a verb turns a toggle: "enable wifi" never asks to turn it off.
enum class Direction { either, on, off };

struct LeadingVerb {
  std::string_view words;
  Direction direction;
};

// The verbs a request for a toggle may begin with, longest first where one begins another.
constexpr std::array<LeadingVerb, 17> kLeadingVerbs = {{
    {"switch to", Direction::either}, {"change to", Direction::either},
    {"use", Direction::either},       {"set", Direction::either},
    {"toggle", Direction::either},    {"turn on", Direction::on},
    {"switch on", Direction::on},     {"enable", Direction::on},
    {"activate", Direction::on},      {"start", Direction::on},
    {"turn off", Direction::off},     {"switch off", Direction::off},
    {"disable", Direction::off},      {"deactivate", Direction::off},
    {"stop", Direction::off},         {"turn", Direction::either},
    {"put", Direction::either},
}};
constexpr std::array<std::string_view, 4> kArticles = {"the", "my", "this", "your"};
// Words that name the machine itself: "put the laptop to sleep" asks what "sleep" asks, and no
// toggle's name holds them. The word before one that only ties it to the request ("on this
// machine") goes with it, and so does "to" ("put the pc to sleep").
constexpr std::array<std::string_view, 4> kMachineWords = {"computer", "laptop", "pc", "machine"};
constexpr std::array<std::string_view, 3> kMachinePrepositions = {"on", "of", "for"};
constexpr std::string_view kLinkingTo = "to";

bool isOneOf(std::string_view word, std::span<const std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

Direction directionOf(SystemToggle toggle) {
  if (toggle == SystemToggle::wifiOn) return Direction::on;
  if (toggle == SystemToggle::wifiOff) return Direction::off;
  return Direction::either;
}

// The text starts with these words, ignoring case, followed by a space.
std::optional<std::string_view> afterWords(std::string_view text, std::string_view words) {
  if (text.size() <= words.size() || text[words.size()] != ' ' ||
      text::lowercased(text.substr(0, words.size())) != words) {
    return std::nullopt;
  }
  return text::trimmedSpacesAndTabs(text.substr(words.size() + 1));
}

// The query without the verb it begins with ("switch to light mode": "light mode"), and the
// verb's direction; nothing when it begins with none.
struct WithoutVerb {
  std::string_view rest;
  Direction direction;
};
std::optional<WithoutVerb> withoutLeadingVerb(std::string_view query) {
  for (const LeadingVerb& verb : kLeadingVerbs) {
    auto rest = afterWords(query, verb.words);
    if (!rest) continue;
    for (const std::string_view article : kArticles) {
      if (auto shorter = afterWords(*rest, article)) rest = shorter;
    }
    if (rest->empty()) return std::nullopt;
    return WithoutVerb{*rest, verb.direction};
  }
  return std::nullopt;
}

// The query's words that can name a toggle: without articles, words naming the machine and
// "to" ("put the computer to sleep": "put sleep", "lock the computer": "lock"); the query
// itself when there are none of these.
std::string actionWords(std::string_view query) {
  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start <= query.size()) {
    const std::size_t end = std::min(query.find(' ', start), query.size());
    const std::string_view word = query.substr(start, end - start);
    const std::string lower = text::lowercased(word);
    start = end + 1;
    if (word.empty() || isOneOf(lower, kArticles) || lower == kLinkingTo) continue;
    if (isOneOf(lower, kMachineWords)) {
      if (!kept.empty() && isOneOf(text::lowercased(kept.back()), kMachinePrepositions)) {
        kept.pop_back();
      }
      continue;
    }
    kept.emplace_back(word);
  }
  std::string joined;
  for (const std::string& word : kept) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

bool agrees(Direction asked, SystemToggle toggle) {
  const Direction own = directionOf(toggle);
  return asked == Direction::either || own == Direction::either || asked == own;
}

bool isPermissionPrompt(SystemToggle toggle) {
  return toggle == SystemToggle::allowFullDiskAccess ||
         toggle == SystemToggle::allowCalendarAccess;
}

// The title followed by the keywords, one space between each.
std::string matchText(SystemToggle toggle) {
  std::string text(title(toggle));
  for (const std::string_view keyword : keywords(toggle)) {
    text += ' ';
    text += keyword;
  }
  return text;
}

std::optional<SearchCandidate> calculationRow(std::string_view query) {
  const auto evaluation = Calculator::evaluate(query);
  if (!evaluation) return std::nullopt;
  const std::string result = Calculator::format(evaluation->value);
  return SearchCandidate({
      .id = std::string(kCalculationId),
      .type = SearchCandidateType::calculation,
      .title = "= " + result,
      .subtitle = evaluation->expression + std::string(kCalculationHint),
      .localScore = kCalculationScore,
      .metadata = {{std::string(MetadataKey::calculationResult), result}},
  });
}

SearchCandidate toggleRow(SystemToggle toggle, double score) {
  const std::string name(toString(toggle));
  return SearchCandidate({
      .id = std::string(kTogglePrefix) + name,
      .type = SearchCandidateType::systemToggle,
      .title = std::string(title(toggle)),
      .subtitle = std::string(subtitle(toggle)),
      .localScore = score,
      .metadata = {{std::string(MetadataKey::systemToggle), name}},
  });
}

SearchCandidate shortcutRow(const std::string& name, double score) {
  return SearchCandidate({
      .id = std::string(kShortcutPrefix) + name,
      .type = SearchCandidateType::shortcut,
      .title = name,
      .subtitle = std::string(kShortcutSubtitle),
      .localScore = score,
      .metadata = {{std::string(MetadataKey::shortcutName), name}},
  });
}

}  // namespace

SystemActionCandidateProvider::SystemActionCandidateProvider(
    std::shared_ptr<ShortcutRunner> shortcuts, std::shared_ptr<const Clock> clock)
    : shortcuts_(std::move(shortcuts)), clock_(std::move(clock)) {}

std::vector<SearchCandidate> SystemActionCandidateProvider::fetchCandidates(
    const SearchIntent& intent) {
  const std::string_view query = text::trimmedSpacesAndTabs(intent.rawQuery);
  if (query.empty()) return {};
  std::vector<SearchCandidate> rows;
  if (auto calculation = calculationRow(query)) rows.push_back(std::move(*calculation));
  // "switch to light mode", "use do not disturb": the toggle is named after the verb.
  const std::optional<WithoutVerb> named = withoutLeadingVerb(query);
  const std::string plain = actionWords(query);
  const std::string namedAction = named ? actionWords(named->rest) : std::string();
  for (const SystemToggle toggle : allCases<SystemToggle>()) {
    if (isPermissionPrompt(toggle)) continue;
    const std::string target = matchText(toggle);
    double score = matcher_.score(target, query);
    if (plain != query && !plain.empty()) score = std::max(score, matcher_.score(target, plain));
    if (named && agrees(named->direction, toggle) && !namedAction.empty()) {
      score = std::max(score, matcher_.score(target, namedAction));
    }
    if (score >= kRelevanceFloor) rows.push_back(toggleRow(toggle, score));
  }
  for (const std::string& name : shortcutNames()) {
    const double score = matcher_.score(name, query);
    if (score >= kRelevanceFloor) rows.push_back(shortcutRow(name, score));
  }
  return rows;
}

std::vector<std::string> SystemActionCandidateProvider::shortcutNames() {
  std::lock_guard lock(mutex_);
  const Date now = clock_->now();
  if (lastShortcutsScan_ && !cachedShortcutNames_.empty()) {
    const auto age = now - *lastShortcutsScan_;
    if (age >= Date::duration::zero() && age < kShortcutCacheLifetime) return cachedShortcutNames_;
  }
  std::vector<std::string> names = shortcuts_->list();
  if (names.size() > kMaxShortcuts) names.resize(kMaxShortcuts);
  cachedShortcutNames_ = names;
  lastShortcutsScan_ = clock_->now();
  return names;
}

}  // namespace mivora
