#include "core/understanding/analysis/MentionLinker.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryCharacters.h"

namespace mivora::analysis {
namespace {

using namespace query_characters;

// People
constexpr std::array<std::string_view, 6> kPeopleContextWords = {"from", "by",      "with",
                                                                 "and",  "between", "to"};
constexpr std::string_view kSentAfterName = "sent";
constexpr std::size_t kMinFirstNameCharacters = 3;

// Applications
constexpr std::size_t kMaxAliasTokens = 4;
constexpr std::size_t kMinNearMissCharacters = 4;
constexpr double kMinTrailingScore = 0.8;

bool isPeopleContextWord(const std::string* word) {
  return word != nullptr && std::find(kPeopleContextWords.begin(), kPeopleContextWords.end(),
                                      *word) != kPeopleContextWords.end();
}

std::string joined(const std::vector<std::string>& words, std::size_t start, std::size_t end) {
  std::string phrase;
  for (std::size_t i = start; i < end; ++i) {
    if (i > start) phrase += ' ';
    phrase += words[i];
  }
  return phrase;
}

// Each name lower-cased and cut at spaces; names with more parts first, otherwise in catalog
// order.
std::vector<std::vector<std::string>> nameParts(const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> parted;
  for (const std::string& name : names) {
    std::vector<std::string> parts = AnalyzerWords::wordsOf(lowercased(name));
    if (!parts.empty()) parted.push_back(std::move(parts));
  }
  std::stable_sort(parted.begin(), parted.end(),
                   [](const auto& left, const auto& right) { return left.size() > right.size(); });
  return parted;
}

void linkPerson(AnalysisPass& pass, const std::vector<std::string>& parts) {
  const std::size_t k = parts.size();
  for (std::size_t s = 0; s + k <= pass.size(); ++s) {
    if (!pass.allSubject(s, s + k)) continue;
    if (k >= 2 && std::equal(parts.begin(), parts.end(),
                             pass.tokens().begin() + static_cast<std::ptrdiff_t>(s))) {
      pass.analysis.people.push_back(joined(parts, 0, k));
      std::fill_n(pass.roles.begin() + static_cast<std::ptrdiff_t>(s), k, Role::person);
      continue;
    }
    const bool introduced = isPeopleContextWord(pass.previous(s));
    const std::string* next = pass.at(s + 1);
    const bool sent = next != nullptr && *next == kSentAfterName;
    if (pass.token(s) == parts.front() &&
        characterCount(parts.front()) >= kMinFirstNameCharacters && (introduced || sent)) {
      pass.analysis.people.push_back(joined(parts, 0, k));
      pass.roles[s] = Role::person;
    }
  }
}

// One run of application linking over the catalog's current list.
class AppLinker {
 public:
  AppLinker(AnalysisPass& pass, const std::vector<AppEntry>& apps)
      : pass_(pass), lexicon_(pass.lexicon), apps_(apps) {
    indexAliases();
    countContentPositions();
  }

  void run() {
    for (std::size_t s = 0; s < pass_.size();) {
      if (!pass_.isSubject(s)) {
        ++s;
        continue;
      }
      if (const std::size_t length = linkExactName(s)) {
        s += length;
        continue;
      }
      linkNearMiss(s);
      ++s;
    }
    if (!pass_.analysis.targetApp()) linkTrailingTarget();
  }

 private:
  // Whether `app`, later in catalog order, takes a shared alias from its holder: the first
  // application keeps an alias, unless it has no path and a later one has one.
  static bool keeps(const AppEntry* holder, const AppEntry& app) {
    return holder == nullptr || (!holder->path && app.path);
  }

  // The application the alias index gives an alias to.
  const AppEntry* ownerOf(std::string_view alias) const {
    const AppEntry* owner = nullptr;
    for (const AppEntry& app : apps_) {
      const bool named =
          std::find(app.aliases.begin(), app.aliases.end(), alias) != app.aliases.end();
      if (named && keeps(owner, app)) owner = &app;
    }
    return owner;
  }

  // Only aliases whose first word is one of the query's words can be found exactly, so the
  // index holds just those; most queries index a handful of the catalog's aliases.
  void indexAliases() {
    for (const AppEntry& app : apps_) {
      for (const std::string& alias : app.aliases) {
        const std::string_view firstWord = std::string_view(alias).substr(0, alias.find(' '));
        if (!isSubjectWord(firstWord)) continue;
        const auto stored = std::find_if(aliasIndex_.begin(), aliasIndex_.end(),
                                         [&](const auto& entry) { return entry.first == alias; });
        if (stored == aliasIndex_.end()) {
          aliasIndex_.emplace_back(alias, &app);
        } else if (keeps(stored->second, app)) {
          stored->second = &app;
        }
      }
    }
  }

  bool isSubjectWord(std::string_view word) const {
    for (std::size_t i = 0; i < pass_.size(); ++i) {
      if (pass_.isSubject(i) && pass_.token(i) == word) return true;
    }
    return false;
  }

  const AppEntry* indexed(std::string_view phrase) const {
    const auto found = std::find_if(aliasIndex_.begin(), aliasIndex_.end(),
                                    [&](const auto& entry) { return entry.first == phrase; });
    return found == aliasIndex_.end() ? nullptr : found->second;
  }

  // Positions that say something besides function words and task verbs.
  void countContentPositions() {
    for (std::size_t i = 0; i < pass_.size(); ++i) {
      const std::string& token = pass_.token(i);
      if (pass_.isSubject(i) && !lexicon_.functionWords.contains(token) &&
          !lexicon_.taskVerbs.contains(token)) {
        ++contentCount_;
      }
    }
  }

  // The length of the accepted name starting at s, or 0.
  std::size_t linkExactName(std::size_t s) {
    const std::size_t longest = std::min(pass_.size() - s, kMaxAliasTokens);
    for (std::size_t length = longest; length >= 1; --length) {
      if (!pass_.allSubject(s, s + length)) continue;
      const AppEntry* app = indexed(joined(pass_.tokens(), s, s + length));
      if (app == nullptr || !acceptsExactName(s, length, *app)) continue;
      registerExactName(s, length, *app);
      return length;
    }
    return 0;
  }

  bool hasSupportingContext(std::size_t s, std::size_t length, const AppEntry& app) const {
    const std::string* previous = pass_.previous(s);
    const std::string* next = pass_.at(s + length);
    return isIn(previous, lexicon_.roleWords) || isIn(next, lexicon_.appContextWords) ||
           (s >= 2 && isIn(&pass_.token(s - 2), lexicon_.appContextWords) &&
            isIn(previous, lexicon_.functionWords)) ||
           contentCount_ == length || (app.isBrowser && s > 0 && s + length == pass_.size());
  }

  bool allCommon(std::size_t s, std::size_t length) const {
    for (std::size_t i = s; i < s + length; ++i) {
      if (!CommonWords::isCommon(pass_.token(i))) return false;
    }
    return true;
  }

  // A name made only of common words ("notes") needs context, and after a task verb it is no
  // application when content words follow ("open notes about the budget").
  bool acceptsExactName(std::size_t s, std::size_t length, const AppEntry& app) const {
    const bool context = hasSupportingContext(s, length, app);
    const bool common = allCommon(s, length);
    if (!common) return true;
    if (!context) return false;
    if (app.isBrowser || s == 0) return true;
    if (!lexicon_.taskVerbs.contains(pass_.token(s - 1))) return true;
    if (isIn(pass_.at(s + length), lexicon_.appContextWords)) return true;
    for (std::size_t i = s + length; i < pass_.size(); ++i) {
      const std::string& after = pass_.token(i);
      if (!lexicon_.functionWords.contains(after) && !lexicon_.kindContextWords.contains(after)) {
        return false;
      }
    }
    return true;
  }

  bool mentionsTheWeb() const {
    return std::any_of(pass_.tokens().begin(), pass_.tokens().end(),
                       [&](const std::string& token) { return lexicon_.webWords.contains(token); });
  }

  // "open it in safari" opens with the browser; "the page in safari" is about a web page.
  bool isExactTarget(std::size_t s, std::size_t length, const AppEntry& app) const {
    if (s < 2 || !isIn(pass_.previous(s), lexicon_.openWithMarkers)) return false;
    if (!app.isBrowser) return true;
    return !isIn(pass_.at(s + length), lexicon_.webWords) && !mentionsTheWeb();
  }

  void registerExactName(std::size_t s, std::size_t length, const AppEntry& app) {
    const bool target = isExactTarget(s, length, app);
    pass_.analysis.apps.push_back({app, {s, s + length}, target, false});
    std::fill_n(pass_.roles.begin() + static_cast<std::ptrdiff_t>(s), length, roleOf(app, target));
    if (s == 0) return;
    if (target || lexicon_.sourceMarkers.contains(pass_.token(s - 1)))
      pass_.roles[s - 1] = Role::marker;
  }

  static Role roleOf(const AppEntry& app, bool target) {
    return app.isBrowser && !target ? Role::browser : Role::app;
  }

  bool allLetters(std::string_view token) const {
    const CharacterText characters = charactersOf(token);
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (!isLetter(characters[i])) return false;
    }
    return true;
  }

  // A single misspelt name in application context: "from slakc", "the pgaes window".
  void linkNearMiss(std::size_t s) {
    const std::string& token = pass_.token(s);
    if (s == 0 || characterCount(token) < kMinNearMissCharacters || !allLetters(token)) return;
    if (!isIn(pass_.previous(s), lexicon_.roleWords) &&
        !isIn(pass_.at(s + 1), lexicon_.appContextWords)) {
      return;
    }
    if (CommonWords::isCommon(token)) return;
    const AppEntry* chosen = nullptr;
    for (const AppEntry& app : apps_) {
      for (const std::string& alias : app.aliases) {
        if (!QueryAnalyzer::isNearAlias(alias, token)) continue;
        const AppEntry* owner = ownerOf(alias);
        if (chosen != nullptr && !(*chosen == *owner)) return;  // two applications are as near
        chosen = owner;
      }
    }
    if (chosen == nullptr) return;
    const bool target =
        s >= 2 && isIn(pass_.previous(s), lexicon_.openWithMarkers) && !chosen->isBrowser;
    pass_.analysis.apps.push_back({*chosen, {s, s + 1}, target, false});
    pass_.roles[s] = roleOf(*chosen, target);
  }

  // "open the report in pgs": the words after the last open-with marker, scored against every
  // application name and alias.
  void linkTrailingTarget() {
    const std::size_t n = pass_.size();
    std::size_t marker = n;
    for (std::size_t i = n; i-- > 0;) {
      if (lexicon_.openWithMarkers.contains(pass_.token(i))) {
        marker = i;
        break;
      }
    }
    if (marker == n || marker < 2 || marker + 1 >= n || !pass_.allSubject(marker + 1, n)) return;
    std::vector<std::string> words;
    for (std::size_t i = marker + 1; i < n; ++i) {
      if (!lexicon_.functionWords.contains(pass_.token(i))) words.push_back(pass_.token(i));
    }
    const std::string phrase = joined(words, 0, words.size());
    if (phrase.empty() || lexicon_.standardFolders.contains(phrase) ||
        lexicon_.webWords.contains(phrase)) {
      return;
    }
    const AppEntry* best = nullptr;
    double bestScore = 0;
    for (const AppEntry& app : apps_) {
      const double score = bestNameScore(app, phrase);
      if (score > bestScore) {
        best = &app;
        bestScore = score;
      }
    }
    if (best == nullptr || bestScore < kMinTrailingScore) return;
    pass_.analysis.apps.push_back({*best, {marker + 1, n}, true, false});
    pass_.roles[marker] = Role::marker;
    std::fill(pass_.roles.begin() + static_cast<std::ptrdiff_t>(marker + 1), pass_.roles.end(),
              Role::app);
  }

  static double bestNameScore(const AppEntry& app, std::string_view phrase) {
    const FuzzyMatcher matcher;
    double score = matcher.score(app.name, phrase);
    for (const std::string& alias : app.aliases)
      score = std::max(score, matcher.score(alias, phrase));
    return score;
  }

  AnalysisPass& pass_;
  const QueryLexicon& lexicon_;
  const std::vector<AppEntry>& apps_;
  std::vector<std::pair<std::string_view, const AppEntry*>> aliasIndex_;  // alias → owner
  std::size_t contentCount_ = 0;
};

}  // namespace

void linkPeople(AnalysisPass& pass, const PeopleCatalogProviding& catalog) {
  for (const std::vector<std::string>& parts : nameParts(catalog.people())) linkPerson(pass, parts);
}

void linkApps(AnalysisPass& pass, const AppCatalogProviding& catalog) {
  const std::vector<AppEntry> apps = catalog.apps();
  if (apps.empty()) return;
  AppLinker(pass, apps).run();
}

}  // namespace mivora::analysis
