#include "core/understanding/planning/RuleBasedPlanner.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>

#include "core/understanding/analysis/CodeLanguage.h"
#include "core/understanding/analysis/QueryCharacters.h"
#include "core/understanding/planning/PlannerWords.h"

namespace mivora {
namespace {

using namespace query_characters;
using Source = QueryPlan::Source;
using Wants = QueryPlan::Wants;
using CodeKind = QueryPlan::CodeKind;
using Phrase = std::span<const std::string_view>;

constexpr std::size_t kMinIdentifierCharacters = 5;
constexpr std::size_t kMinHumps = 3;
constexpr std::size_t kMinLeadingLowercase = 2;
constexpr std::size_t kMinTypeNameCharacters = 5;
constexpr std::size_t kMaxExtensionLetters = 6;
// Below this many words a strong code noun alone ("functions") is no code request.
constexpr std::size_t kMinWordsForCodePromotion = 3;
constexpr std::size_t kMaxNameWords = 3;
constexpr std::size_t kMinNameCharacters = 2;

constexpr std::array<std::string_view, 7> kWordInnerCharacters = {"_", "'", "-", ".",
                                                                  "#", "+", "$"};
constexpr std::array<std::string_view, 3> kWordEndStripped = {".", "-", "'"};

constexpr std::array<std::string_view, 2> kScreenShot = {"screen", "shot"};
constexpr std::array<std::string_view, 2> kScreenCapture = {"screen", "capture"};
constexpr std::array<std::string_view, 3> kBetweenMeAnd = {"between", "me", "and"};
constexpr std::array<std::string_view, 2> kBetweenUs = {"between", "us"};
constexpr std::array<std::string_view, 2> kMeAnd = {"me", "and"};

bool isUppercase(std::string_view character) {
  return u_isUUppercase(static_cast<UChar32>(firstCodePoint(character)));
}
bool isLowercase(std::string_view character) {
  return u_isULowercase(static_cast<UChar32>(firstCodePoint(character)));
}
bool isDigit(std::string_view character) {
  return u_isdigit(static_cast<UChar32>(firstCodePoint(character)));
}

bool isAsciiLower(char byte) { return byte >= 'a' && byte <= 'z'; }
bool isAsciiUpper(char byte) { return byte >= 'A' && byte <= 'Z'; }
bool isAsciiLetter(char byte) { return isAsciiLower(byte) || isAsciiUpper(byte); }

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& characters) {
  return std::ranges::find(characters, character) != characters.end();
}

// ---- Identifiers and type names ----

std::string_view withoutBrackets(std::string_view token) {
  const auto isBracket = [](char byte) { return byte == '(' || byte == ')'; };
  while (!token.empty() && isBracket(token.front())) token.remove_prefix(1);
  while (!token.empty() && isBracket(token.back())) token.remove_suffix(1);
  return token;
}

bool isIdentifierShaped(const CharacterText& core) {
  if (core.size() < kMinIdentifierCharacters || !isLetter(core[0])) return false;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (core[i] != "_" && !isLetter(core[i]) && !isDigit(core[i])) return false;
  }
  return true;
}

bool hasLowercase(const CharacterText& core) {
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (isLowercase(core[i])) return true;
  }
  return false;
}

// "^[a-z]{2,}[A-Z][a-z]": camel case that starts with a lower-case word, as in getUser.
bool startsLowerCamel(std::string_view core) {
  std::size_t lower = 0;
  while (lower < core.size() && isAsciiLower(core[lower])) ++lower;
  return lower >= kMinLeadingLowercase && lower + 1 < core.size() && isAsciiUpper(core[lower]) &&
         isAsciiLower(core[lower + 1]);
}

// Humps are upper-case characters that open the name or follow a lower-case one.
std::size_t humps(const CharacterText& core) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (isUppercase(core[i]) && (i == 0 || isLowercase(core[i - 1]))) ++count;
  }
  return count;
}

// A capitalised name with a capital inside, such as "UserProfile": taken as a symbol only when
// the query also names code ("class UserProfile").
bool looksLikeTypeName(std::string_view word) {
  const CharacterText characters = charactersOf(word);
  if (characters.size() < kMinTypeNameCharacters || !isUppercase(characters[0])) return false;
  bool innerCapital = false;
  bool lowercase = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!isLetter(characters[i]) && !isDigit(characters[i])) return false;
    innerCapital = innerCapital || (i > 0 && isUppercase(characters[i]));
    lowercase = lowercase || isLowercase(characters[i]);
  }
  return innerCapital && lowercase;
}

// ---- Words of the query ----

std::string strippedWord(const std::vector<std::string_view>& characters) {
  std::size_t begin = 0;
  std::size_t end = characters.size();
  while (begin < end && isOneOf(characters[begin], kWordEndStripped)) ++begin;
  while (end > begin && isOneOf(characters[end - 1], kWordEndStripped)) --end;
  std::string word;
  for (std::size_t i = begin; i < end; ++i) word += characters[i];
  return word;
}

bool extendsWord(std::string_view character) {
  return isLetter(character) || isDigit(character) || isOneOf(character, kWordInnerCharacters);
}

// The query's words, lower-cased, as a list and as a set. Holds views into its own words, so it
// is neither copied nor moved.
class QueryWords {
 public:
  explicit QueryWords(const std::vector<std::string>& typedWords) {
    lower_.reserve(typedWords.size());
    for (const std::string& word : typedWords) lower_.push_back(lowercased(word));
    set_.insert(lower_.begin(), lower_.end());
  }
  QueryWords(const QueryWords&) = delete;
  QueryWords& operator=(const QueryWords&) = delete;

  const std::vector<std::string>& lower() const { return lower_; }
  bool has(std::string_view word) const { return set_.contains(word); }
  bool meets(const PlannerWords::WordSet& words) const {
    return std::ranges::any_of(set_,
                               [&words](std::string_view word) { return words.contains(word); });
  }
  bool containsPhrase(Phrase phrase) const {
    if (phrase.empty() || phrase.size() > lower_.size()) return false;
    for (std::size_t start = 0; start + phrase.size() <= lower_.size(); ++start) {
      if (std::equal(phrase.begin(), phrase.end(), lower_.begin() + start)) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> lower_;
  std::unordered_set<std::string_view> set_;
};

bool containsPhrase(const std::vector<std::string>& words, const std::vector<std::string>& phrase) {
  if (phrase.empty() || phrase.size() > words.size()) return false;
  return std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

// ---- Language and symbol ----

bool isRegexWordCharacter(char32_t codePoint) {
  const auto point = static_cast<UChar32>(codePoint);
  return u_hasBinaryProperty(point, UCHAR_ALPHABETIC) || u_isdigit(point) ||
         text::isMark(codePoint) || u_charType(point) == U_CONNECTOR_PUNCTUATION ||
         codePoint == U'\u200C' || codePoint == U'\u200D';
}

// The letters of the first ".ext" in the text: one to six ASCII letters after a dot that end at
// a word boundary ("main.rs panics" gives "rs"; "v1.2" and "notes.markdown" give nothing).
std::optional<std::string> firstExtensionLetters(std::string_view text) {
  for (std::size_t dot = text.find('.'); dot != std::string_view::npos;
       dot = text.find('.', dot + 1)) {
    std::size_t end = dot + 1;
    while (end < text.size() && isAsciiLetter(text[end])) ++end;
    const std::size_t letters = end - dot - 1;
    if (letters == 0 || letters > kMaxExtensionLetters) continue;
    if (end < text.size() && isRegexWordCharacter(firstCodePoint(text.substr(end)))) continue;
    return std::string(text.substr(dot + 1, letters));
  }
  return std::nullopt;
}

// The first word naming a language; otherwise the language of the first extension, when it is
// one. Only that first extension is tried, so "report.pdf and main.py" names no language.
std::optional<std::string> languageOf(std::string_view query, const QueryWords& words) {
  for (const std::string& word : words.lower()) {
    if (const auto language = CodeLanguage::named(word)) return language->id;
  }
  const auto letters = firstExtensionLetters(query);
  if (!letters) return std::nullopt;
  if (const auto language = CodeLanguage::forExtension(*letters)) return language->id;
  return std::nullopt;
}

std::optional<std::string> symbolOf(const std::vector<std::string>& typedWords, bool hasCodeNoun) {
  const auto identifier = std::ranges::find_if(typedWords, RuleBasedPlanner::looksLikeIdentifier);
  if (identifier != typedWords.end()) return *identifier;
  if (!hasCodeNoun) return std::nullopt;
  const auto typeName = std::ranges::find_if(typedWords, looksLikeTypeName);
  if (typeName != typedWords.end()) return *typeName;
  return std::nullopt;
}

// Whether a lower-case word announces what is searched rather than naming a person.
bool isCue(std::string_view word) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  for (const auto* set :
       {&vocabulary.mail, &vocabulary.messages, &vocabulary.screenshot, &vocabulary.image,
        &vocabulary.attachment, &vocabulary.codeNouns, &vocabulary.usage}) {
    if (set->contains(word)) return true;
  }
  return CodeLanguage::named(word).has_value();
}

// ---- Source, wanted kind and code settings ----

struct CodeSignals {
  bool hasCodeNoun = false;
  bool hasStrongCodeNoun = false;
  bool hasUsageWord = false;
};

Source chosenSource(const QueryPlan& plan, const QueryWords& words, const CodeSignals& code) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  if (plan.language || plan.symbol || (code.hasCodeNoun && code.hasUsageWord)) {
    return Source::code;
  }
  if (words.meets(vocabulary.mail)) return Source::mail;
  if (words.meets(vocabulary.messages)) return Source::messages;
  return Source::any;
}

Wants wantedKind(const QueryWords& words, Source source) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  if (words.meets(vocabulary.screenshot) || words.containsPhrase(kScreenShot) ||
      words.containsPhrase(kScreenCapture)) {
    return Wants::screenshot;
  }
  if (words.meets(vocabulary.image)) return Wants::image;
  if (words.has("pdf") || words.has("pdfs")) return Wants::pdf;
  if (words.meets(vocabulary.attachment)) return Wants::attachment;
  if (source == Source::mail && words.meets(vocabulary.mailKind)) return Wants::email;
  return Wants::any;
}

// Concept words are cut at fillers (connectors aside), code nouns, usage words and the
// language's own names: what remains between them says what the code does.
std::vector<bool> conceptBreaks(const std::vector<std::string>& lowerWords,
                                const std::optional<std::string>& language) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  std::vector<std::string> dropped;
  for (const CodeLanguage& entry : CodeLanguage::all()) {
    if (language && entry.id == *language) dropped = entry.aliases;
  }
  std::vector<bool> breaks;
  breaks.reserve(lowerWords.size());
  for (const std::string& word : lowerWords) {
    breaks.push_back((vocabulary.filler.contains(word) && !vocabulary.connectors.contains(word)) ||
                     vocabulary.codeNouns.contains(word) || vocabulary.usage.contains(word) ||
                     std::ranges::find(dropped, word) != dropped.end());
  }
  return breaks;
}

struct WordRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The run between breaks with the most words that are not connectors; the earliest on a tie.
WordRun bestConceptRun(const std::vector<std::string>& lowerWords,
                       const std::vector<bool>& breaks) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  WordRun best;
  std::ptrdiff_t bestContent = -1;
  for (std::size_t begin = 0; begin < lowerWords.size();) {
    if (breaks[begin]) {
      ++begin;
      continue;
    }
    std::size_t end = begin;
    while (end < lowerWords.size() && !breaks[end]) ++end;
    const std::ptrdiff_t content = std::count_if(
        lowerWords.begin() + begin, lowerWords.begin() + end,
        [&](const std::string& word) { return !vocabulary.connectors.contains(word); });
    if (content > bestContent) {
      bestContent = content;
      best = {begin, end};
    }
    begin = end;
  }
  return best;
}

// What the code is about, in the query's lower-case words, without connectors at its ends.
std::string conceptOf(const std::vector<std::string>& lowerWords,
                      const std::optional<std::string>& language) {
  const PlannerWords::WordSet& connectors = PlannerWords::shared().connectors;
  WordRun run = bestConceptRun(lowerWords, conceptBreaks(lowerWords, language));
  while (run.begin < run.end && connectors.contains(lowerWords[run.begin])) ++run.begin;
  while (run.end > run.begin && connectors.contains(lowerWords[run.end - 1])) --run.end;
  std::string joined;
  for (std::size_t i = run.begin; i < run.end; ++i) {
    if (!joined.empty()) joined += ' ';
    joined += lowerWords[i];
  }
  return joined;
}

void applyCodeSettings(QueryPlan& plan, const QueryWords& words, const CodeSignals& code) {
  if (plan.symbol) plan.wants = Wants::symbol;
  if (code.hasStrongCodeNoun) {
    plan.codeKind = CodeKind::function;
  } else if (words.meets(PlannerWords::shared().typeNouns)) {
    plan.codeKind = CodeKind::type;
  }
  plan.wantsUsages = code.hasUsageWord;
  if (!plan.symbol) plan.conceptText = conceptOf(words.lower(), plan.language);
}

// ---- People ----

bool isNameWord(std::string_view word) {
  const CharacterText characters = charactersOf(word);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!isLetter(characters[i]) && characters[i] != "'" && characters[i] != "-") return false;
  }
  return true;
}

// Up to three name words from `start`, as typed; `stop` becomes the index where taking ended.
std::string collectedName(const std::vector<std::string>& typedWords,
                          const std::vector<std::string>& lowerWords, std::size_t start,
                          std::size_t& stop) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  std::string name;
  std::size_t taken = 0;
  stop = start;
  for (; stop < lowerWords.size() && taken < kMaxNameWords; ++stop, ++taken) {
    const std::string& word = lowerWords[stop];
    if (vocabulary.nameStops.contains(word) || isCue(word) || !isNameWord(typedWords[stop])) break;
    if (!name.empty()) name += ' ';
    name += typedWords[stop];
  }
  return name;
}

void offer(std::vector<std::string>& found, std::string_view name) {
  std::string trimmed = text::trimmedWhitespace(name);
  if (characterCount(trimmed) < kMinNameCharacters) return;
  const std::string key = lowercased(trimmed);
  const bool repeated = std::ranges::any_of(
      found, [&key](const std::string& earlier) { return lowercased(earlier) == key; });
  if (!repeated) found.push_back(std::move(trimmed));
}

// The index of the first word of a name after the person marker at `marker`, or nothing when
// the marker introduces no name ("sent me", "and", "between us").
std::optional<std::size_t> nameStart(const std::vector<std::string>& lowerWords,
                                     std::size_t marker) {
  const PlannerWords& vocabulary = PlannerWords::shared();
  const std::size_t next = marker + 1;
  if (next < lowerWords.size() && vocabulary.self.contains(lowerWords[next])) {
    if (next + 1 < lowerWords.size() && lowerWords[next + 1] == "and") return next + 2;
    return std::nullopt;
  }
  if (lowerWords[marker] == "and" || lowerWords[marker] == "sent") return std::nullopt;
  return next;
}

std::vector<std::string> splitAtSpaces(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    if (end > begin) pieces.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

}  // namespace

std::vector<std::string> RuleBasedPlanner::words(std::string_view text) {
  const CharacterText characters = charactersOf(text);
  std::vector<std::string> words;
  std::vector<std::string_view> current;
  const auto finishWord = [&] {
    if (std::string word = strippedWord(current); !word.empty()) words.push_back(std::move(word));
    current.clear();
  };
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (extendsWord(characters[i])) {
      current.push_back(characters[i]);
    } else {
      finishWord();
    }
  }
  finishWord();
  return words;
}

bool RuleBasedPlanner::looksLikeIdentifier(std::string_view token) {
  const bool endsWithCall = token.ends_with("()");
  const std::string_view coreText = withoutBrackets(token);
  const CharacterText core = charactersOf(coreText);
  if (!isIdentifierShaped(core)) return false;
  if (endsWithCall) return true;
  if (coreText.find('_') != std::string_view::npos && hasLowercase(core)) return true;
  if (startsLowerCamel(core.bytes())) return true;
  return isUppercase(core[0]) && humps(core) >= kMinHumps;
}

QueryPlan RuleBasedPlanner::plan(std::string_view query,
                                 std::optional<QueryPlan::Source> source) const {
  const std::vector<std::string> typedWords = words(query);
  if (typedWords.empty()) return QueryPlan();
  const QueryWords lowerWords(typedWords);
  const PlannerWords& vocabulary = PlannerWords::shared();

  QueryPlan plan;
  plan.language = languageOf(query, lowerWords);
  CodeSignals code{.hasCodeNoun = lowerWords.meets(vocabulary.codeNouns)};
  plan.symbol = symbolOf(typedWords, code.hasCodeNoun);
  code.hasStrongCodeNoun = lowerWords.meets(vocabulary.strongCodeNouns);
  code.hasUsageWord = lowerWords.meets(vocabulary.usage);
  plan.source = source.value_or(chosenSource(plan, lowerWords, code));
  plan.wants = wantedKind(lowerWords, plan.source);

  const bool promoted = !source && plan.source == Source::any && code.hasStrongCodeNoun &&
                        typedWords.size() >= kMinWordsForCodePromotion &&
                        (plan.wants == Wants::any || plan.wants == Wants::attachment);
  if (promoted) plan.source = Source::code;
  if (plan.source == Source::code) applyCodeSettings(plan, lowerWords, code);

  if (lowerWords.containsPhrase(kBetweenMeAnd) || lowerWords.containsPhrase(kBetweenUs)) {
    plan.people = people(typedWords, lowerWords.lower());
    plan.isConversation = !plan.people.empty();
  } else if (plan.source == Source::mail || plan.source == Source::messages) {
    plan.people = people(typedWords, lowerWords.lower());
    plan.isConversation = lowerWords.containsPhrase(kMeAnd) && !plan.people.empty();
  }
  if (!source && plan.source == Source::any && !plan.people.empty()) plan.source = Source::mail;
  return plan;
}

std::vector<std::string> RuleBasedPlanner::people(
    const std::vector<std::string>& typedWords, const std::vector<std::string>& lowerWords) const {
  std::vector<std::string> found;
  // Only full names: a first name alone is too likely to be an ordinary word.
  for (const std::string& name : knownPeople) {
    const std::vector<std::string> pieces = splitAtSpaces(lowercased(name));
    if (pieces.size() >= 2 && containsPhrase(lowerWords, pieces)) offer(found, name);
  }
  const PlannerWords& vocabulary = PlannerWords::shared();
  for (std::size_t i = 0; i < lowerWords.size();) {
    const std::optional<std::size_t> start =
        vocabulary.personMarkers.contains(lowerWords[i]) ? nameStart(lowerWords, i) : std::nullopt;
    if (!start) {
      ++i;
      continue;
    }
    std::size_t stop = *start;
    offer(found, collectedName(typedWords, lowerWords, *start, stop));
    i = std::max(i + 1, stop);
  }
  return found;
}

}  // namespace mivora
