#include "core/understanding/analysis/QueryAnalyzer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/understanding/analysis/AnalysisPass.h"
#include "core/understanding/analysis/AnalyzerWords.h"
#include "core/understanding/analysis/AtFilter.h"
#include "core/understanding/analysis/Delexicalizer.h"
#include "core/understanding/analysis/MentionLinker.h"
#include "core/understanding/analysis/QueryCharacters.h"
#include "core/understanding/analysis/QueryText.h"
#include "core/understanding/analysis/RelationDetector.h"
#include "core/understanding/analysis/TokenEntities.h"
#include "core/understanding/analysis/WordClasses.h"

namespace mivora {
namespace {

using namespace query_characters;

constexpr std::size_t kMaxExtensionCharacters = 8;
constexpr std::size_t kMinPossessiveCharacters = 4;
constexpr std::size_t kMinCorrectableCharacters = 5;
constexpr std::size_t kMinNearAliasCharacters = 5;
constexpr std::size_t kNearMatchEdits = 1;

// Besides white space: these eleven and the curly double quotes.
constexpr std::string_view kAsciiTokenSeparators = ",;!?()[]{}\"";
constexpr std::array<std::string_view, 2> kCurlyDoubleQuotes = {"\u201C", "\u201D"};
constexpr std::array<std::string_view, 4> kTokenTrimmed = {".", ":", "'", "-"};

// Document, last in precedence, is never the answer and is left out.
constexpr std::array<FileCategory, 9> kKindPrecedence = {
    FileCategory::screenshot, FileCategory::pdf,    FileCategory::csv,
    FileCategory::archive,    FileCategory::video,  FileCategory::image,
    FileCategory::project,    FileCategory::folder, FileCategory::code};

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

// The ASCII members of Unicode White_Space: tab, line feed, vertical tab, form feed,
// carriage return and space.
bool isAsciiWhitespace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool isTokenSeparator(std::string_view character) {
  if (character.size() == 1) {
    const char byte = character[0];
    return isAsciiWhitespace(byte) || kAsciiTokenSeparators.find(byte) != std::string_view::npos;
  }
  return isWhitespace(character) || isOneOf(character, kCurlyDoubleQuotes);
}

// The byte range of characters [first, last) of `characters`.
std::string_view slice(const CharacterText& characters, std::size_t first, std::size_t last) {
  const std::string_view bytes = characters.bytes();
  const auto begin = static_cast<std::size_t>(characters[first].data() - bytes.data());
  const auto end = static_cast<std::size_t>(characters[last - 1].data() - bytes.data()) +
                   characters[last - 1].size();
  return bytes.substr(begin, end - begin);
}

// Characters [first, last) of `characters` as a token, trimmed and without a possessive 's.
void appendToken(const CharacterText& characters, std::size_t first, std::size_t last,
                 std::vector<std::string>& tokens) {
  while (first < last && isOneOf(characters[first], kTokenTrimmed)) ++first;
  while (last > first && isOneOf(characters[last - 1], kTokenTrimmed)) --last;
  // Only "S" lower-cases to "s".
  if (last - first >= kMinPossessiveCharacters && characters[last - 2] == "'" &&
      (characters[last - 1] == "s" || characters[last - 1] == "S")) {
    last -= 2;
  }
  if (last > first) tokens.emplace_back(slice(characters, first, last));
}

std::size_t lengthDifference(std::size_t first, std::size_t second) {
  return first > second ? first - second : second - first;
}

// Optimal string alignment over two sequences of comparable characters, keeping only the
// three table rows the recurrence reads and, in each row, only the cells within `band` of the
// diagonal: a cell further off costs more than `band` edits, so every value is capped at
// `band + 1` and one above `band` is answered as that.
template <typename Characters>
std::size_t restrictedEditDistance(const Characters& first, const Characters& second,
                                   std::size_t band) {
  const std::size_t rows = first.size();
  const std::size_t columns = second.size();
  band = std::min(band, std::max(rows, columns));  // no distance is larger
  const std::size_t cap = band + 1;
  if (lengthDifference(rows, columns) > band) return cap;
  if (rows == 0 || columns == 0) return std::max(rows, columns);
  thread_local std::vector<std::size_t> table;
  table.assign(3 * (columns + 1), cap);
  std::size_t* twoUp = table.data();
  std::size_t* up = twoUp + columns + 1;
  std::size_t* current = up + columns + 1;
  for (std::size_t j = 0; j <= std::min(columns, band); ++j) up[j] = j;
  for (std::size_t i = 1; i <= rows; ++i) {
    const std::size_t low = i > band ? i - band : 0;
    const std::size_t high = std::min(columns, i + band);
    if (low == 0) {
      current[0] = i;
    } else {
      current[low - 1] = cap;
    }
    for (std::size_t j = std::max<std::size_t>(low, 1); j <= high; ++j) {
      const std::size_t cost = first[i - 1] == second[j - 1] ? 0 : 1;
      std::size_t cell = std::min({up[j] + 1, current[j - 1] + 1, up[j - 1] + cost});
      if (i >= 2 && j >= 2 && first[i - 1] == second[j - 2] && first[i - 2] == second[j - 1]) {
        cell = std::min(cell, twoUp[j - 2] + 1);
      }
      current[j] = std::min(cell, cap);
    }
    if (high < columns) current[high + 1] = cap;
    std::swap(twoUp, up);
    std::swap(up, current);
  }
  return up[columns];
}

// The whole table: a band as wide as the longer sequence holds every cell.
template <typename Characters>
std::size_t restrictedEditDistance(const Characters& first, const Characters& second) {
  return restrictedEditDistance(first, second, std::max(first.size(), second.size()));
}

// Calls `compare` with both texts as indexable sequences of characters: their bytes when
// both are simple, else their NFC characters.
template <typename Compare>
auto withCharacters(std::string_view first, std::string_view second, Compare compare) {
  if (isSimple(first) && isSimple(second)) return compare(first, second);
  return compare(charactersOf(first), charactersOf(second));
}

bool isTypoOf(std::string_view candidate, std::string_view word) {
  return withCharacters(candidate, word, [](const auto& from, const auto& to) {
    const bool beginAlike =
        from.empty() || to.empty() ? from.empty() && to.empty() : from[0] == to[0];
    return beginAlike && lengthDifference(from.size(), to.size()) <= kNearMatchEdits &&
           restrictedEditDistance(from, to, kNearMatchEdits) <= kNearMatchEdits;
  });
}

// The typographic apostrophe typed by many keyboards reads as "'".
std::string withPlainApostrophes(std::string_view query) {
  constexpr std::string_view kRightSingleQuote = "\u2019";
  std::string text;
  text.reserve(query.size());
  for (std::size_t at = query.find(kRightSingleQuote); at != std::string_view::npos;
       at = query.find(kRightSingleQuote)) {
    text.append(query.substr(0, at)).push_back('\'');
    query.remove_prefix(at + kRightSingleQuote.size());
  }
  text.append(query);
  return text;
}

std::vector<std::string> lowercasedAll(const std::vector<std::string>& tokens) {
  std::vector<std::string> lower;
  lower.reserve(tokens.size());
  for (const std::string& token : tokens) lower.push_back(lowercased(token));
  return lower;
}

}  // namespace

QueryAnalyzer::QueryAnalyzer(QueryLexicon lexicon, std::shared_ptr<const AppCatalogProviding> apps,
                             std::shared_ptr<const PeopleCatalogProviding> people,
                             TemporalResolver temporal)
    : words_(std::make_shared<const AnalyzerWords>(std::move(lexicon))),
      apps_(std::move(apps)),
      people_(std::move(people)),
      temporal_(std::move(temporal)) {}

const QueryLexicon& QueryAnalyzer::lexicon() const { return words_->lexicon(); }

bool QueryAnalyzer::isFunctionWord(std::string_view word) const {
  return words_->isFunctionWord(word);
}

QueryAnalysis QueryAnalyzer::analyze(std::string_view query, Date now) const {
  using namespace analysis;
  QueryAnalysis result;
  result.query = std::string(query);
  std::string text = withPlainApostrophes(query);
  if (auto filter = AtFilter::extract(text)) {
    result.explicitFilter = filter->resourceType;
    text = std::move(filter->remainder);
  }
  result.tokens = correctTypos(tokenize(text), *words_);
  result.lowerTokens = lowercasedAll(result.tokens);
  if (result.tokens.empty()) return result;

  AnalysisPass pass(*words_, result);
  markTime(pass, temporal_, text, now);
  markFileNamesSitesAndSymbols(pass);
  linkPeople(pass, *people_);
  linkApps(pass, *apps_);
  findTask(pass);
  markStandardFolders(pass);
  markGenericFileWords(pass);
  findFileKind(pass);
  fileKindFromFileName(pass);
  markDeixis(pass);
  detectRelation(pass);
  markOrdering(pass);
  setWordFlags(pass);
  findQuantity(pass);
  collectSubjectWords(pass);
  result.delexicalized = delexicalize(result.lowerTokens, pass.roles);
  result.timeIsAhead = result.time && result.time->interval.start > now;
  return result;
}

std::vector<std::string> QueryAnalyzer::tokenize(std::string_view text) {
  const CharacterText characters = charactersOf(text);
  std::vector<std::string> tokens;
  std::size_t pieceStart = 0;
  for (std::size_t index = 0; index <= characters.size(); ++index) {
    if (index < characters.size() && !isTokenSeparator(characters[index])) continue;
    appendToken(characters, pieceStart, index, tokens);
    pieceStart = index + 1;
  }
  return tokens;
}

std::size_t QueryAnalyzer::damerauDistance(std::string_view first, std::string_view second,
                                           std::optional<std::size_t> atMost) {
  return withCharacters(first, second, [atMost](const auto& from, const auto& to) {
    return atMost ? restrictedEditDistance(from, to, *atMost) : restrictedEditDistance(from, to);
  });
}

std::optional<std::string> QueryAnalyzer::fileExtension(std::string_view token) {
  const CharacterText characters = charactersOf(token);
  std::size_t dot = characters.size();
  while (dot > 0 && characters[dot - 1] != ".") --dot;
  if (dot <= 1) return std::nullopt;  // no full stop, or it is the first character
  const std::size_t extensionLength = characters.size() - dot;
  if (extensionLength == 0 || extensionLength > kMaxExtensionCharacters) return std::nullopt;
  bool hasLetter = false;
  for (std::size_t index = dot; index < characters.size(); ++index) {
    if (!isLetterOrNumber(characters[index])) return std::nullopt;
    hasLetter = hasLetter || isLetter(characters[index]);
  }
  if (!hasLetter) return std::nullopt;
  return lowercased(slice(characters, dot, characters.size()));
}

std::vector<std::string> QueryAnalyzer::searchPieces(std::string_view text) {
  return QueryText::words(text);
}

QueryLexicon::WordSet QueryAnalyzer::correctionVocabulary(const QueryLexicon& lexicon) {
  QueryLexicon::WordSet vocabulary;
  for (const auto* words : {&lexicon.functionWords, &lexicon.messageWords, &lexicon.calendarWords,
                            &lexicon.terminalWords}) {
    for (const std::string& word : *words) {
      if (characterCount(word) >= kMinCorrectableCharacters) vocabulary.insert(word);
    }
  }
  return vocabulary;
}

QueryLexicon::WordSet QueryAnalyzer::typoCandidates(std::string_view word,
                                                    const QueryLexicon::WordSet& vocabulary) {
  QueryLexicon::WordSet candidates;
  for (const std::string& candidate : vocabulary) {
    if (isTypoOf(candidate, word)) candidates.insert(candidates.end(), candidate);
  }
  return candidates;
}

bool QueryAnalyzer::isNearAlias(std::string_view alias, std::string_view word) {
  if (alias.find(' ') != std::string_view::npos) return false;
  return withCharacters(alias, word, [](const auto& from, const auto& to) {
    return from.size() >= kMinNearAliasCharacters &&
           lengthDifference(from.size(), to.size()) <= kNearMatchEdits &&
           restrictedEditDistance(from, to, kNearMatchEdits) <= kNearMatchEdits;
  });
}

QueryAnalyzer::AliasMap QueryAnalyzer::nearAliases(std::string_view word, const AliasMap& aliases) {
  AliasMap near;
  for (const auto& entry : aliases) {
    if (isNearAlias(entry.first, word)) near.insert(near.end(), entry);
  }
  return near;
}

std::optional<FileCategory> QueryAnalyzer::kind(std::string_view extension) {
  for (const FileCategory category : kKindPrecedence) {
    const auto listed = extensions(category);
    if (std::find(listed.begin(), listed.end(), extension) != listed.end()) return category;
  }
  return std::nullopt;
}

}  // namespace mivora
