#include "core/intelligence/CodeSearch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"
#include "core/store/CodeChunker.h"
#include "core/store/SymbolExtractor.h"

namespace mivora {
namespace {

constexpr std::string_view kMiddleDot = " \u00B7 ";
constexpr std::string_view kWideMiddleDot = "  \u00B7  ";
constexpr std::size_t kPrefixFromLength = 3;
constexpr std::size_t kShortestTerm = 2;

std::size_t characterCount(std::string_view utf8) { return text::codePoints(utf8).size(); }

// The keyword lower-cased with only its letters, digits and "_" left.
std::string cleanedKeyword(std::string_view keyword) {
  std::string cleaned;
  for (const char32_t c : text::codePoints(text::lowercased(keyword))) {
    if (c == U'_' || text::isLetterOrDigit(c)) text::appendUtf8(cleaned, c);
  }
  return cleaned;
}

std::string withoutUnderscores(std::string_view textIn) {
  std::string out;
  out.reserve(textIn.size());
  for (const char c : textIn) {
    if (c != '_') out += c;
  }
  return out;
}

// Needles and line words are brought to the same form: as written when case matters, else
// lower-cased without "_", so parse_date and parseDate meet.
std::string normalised(std::string_view textIn, CodeSearch::LineMatching matching) {
  if (matching.caseSensitive) return std::string(textIn);
  return withoutUnderscores(text::lowercased(textIn));
}

// The maximal runs of letters, digits, "_" and "$" of the line.
std::vector<std::string> lineWords(std::string_view line) {
  std::vector<std::string> words;
  std::string current;
  for (const char32_t c : text::codePoints(line)) {
    if (c == U'_' || c == U'$' || text::isLetterOrDigit(c)) {
      text::appendUtf8(current, c);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// The needles (already normalised) the line matches, as a count.
std::size_t matchedNeedles(std::string_view line, const std::vector<std::string>& needles,
                           CodeSearch::LineMatching matching) {
  std::size_t count = 0;
  if (matching.wholeWord) {
    std::unordered_set<std::string> words;
    for (const std::string& word : lineWords(line)) words.insert(normalised(word, matching));
    for (const std::string& needle : needles) count += words.contains(needle) ? 1 : 0;
  } else {
    const std::string normalisedLine = normalised(line, matching);
    for (const std::string& needle : needles) {
      count += normalisedLine.find(needle) != std::string::npos ? 1 : 0;
    }
  }
  return count;
}

std::string phrase(const std::string& variant) {
  std::string quoted = "\"";
  for (const char c : variant) {
    if (c != '"') quoted += c;
  }
  quoted += '"';
  if (characterCount(variant) >= kPrefixFromLength) quoted += '*';
  return quoted;
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string folderName(const std::string& path) {
  return std::filesystem::path(path).parent_path().filename().string();
}

SearchCandidate::Fields fileCandidateFields(const std::string& path) {
  SearchCandidate::Fields fields;
  fields.type = SearchCandidateType::file;
  fields.path = Url::fromFilePath(path);
  return fields;
}

std::string placeText(const CodeSearch::Place& place) {
  return "L" + std::to_string(place.line) + ": " + place.text;
}

// The text with every line break (CR LF, CR) a single line feed, so its lines are numbered
// as an editor numbers them.
std::string withLineFeeds(std::string_view textIn) {
  std::string out;
  out.reserve(textIn.size());
  for (std::size_t i = 0; i < textIn.size(); ++i) {
    if (textIn[i] != '\r') {
      out += textIn[i];
    } else if (i + 1 >= textIn.size() || textIn[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The lines of `source` (numbered from `firstLine`) whose code holds a name as a whole word.
void addPlacesInCode(std::string_view source, std::string_view language, int firstLine,
                     const std::vector<std::string>& names, std::vector<CodeSearch::Place>& places) {
  const std::string text = withLineFeeds(source);
  const std::string code = CodeChunker::codeOnly(text, language);
  const CodeSearch::LineMatching exact{.caseSensitive = true, .wholeWord = true};
  std::string_view rest = text;
  std::string_view codeRest = code;
  for (int line = firstLine;; ++line) {
    const std::size_t end = rest.find('\n');
    const std::size_t codeEnd = codeRest.find('\n');
    if (matchedNeedles(codeRest.substr(0, codeEnd), names, exact) > 0 &&
        std::ranges::none_of(places, [&](const CodeSearch::Place& p) { return p.line == line; })) {
      places.push_back({line, std::string(text::trimmedSpacesAndTabs(rest.substr(0, end)))});
    }
    if (end == std::string_view::npos || codeEnd == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    codeRest.remove_prefix(codeEnd + 1);
  }
}

// The words of one identifier ("crumb_sales", "crumbSales") name one thing: code holding only
// some of them does not hold it. Only words of two or more keywords are looked for apart.
bool spansSeveralKeywords(const std::vector<std::string>& keywords) {
  return std::ranges::count_if(keywords, [](const std::string& keyword) {
           return !CodeSearch::searchTerms({keyword}).empty();
         }) >= 2;
}

}  // namespace

std::vector<CodeSearch::FileUse> CodeSearch::usesInFiles(const std::vector<CodeHit>& hits,
                                                         const std::vector<std::string>& names) {
  std::vector<FileUse> uses;
  std::map<std::string, std::vector<const CodeHit*>> hitsOfFile;
  for (const CodeHit& hit : hits) {
    auto& ofFile = hitsOfFile[hit.path];
    if (ofFile.empty()) uses.push_back(FileUse{hit.path, hit.rank, hit.isTest, {}, hit.symbol});
    ofFile.push_back(&hit);
  }
  for (FileUse& use : uses) {
    if (const std::optional<std::string> source = CodeChunker::sourceText(use.path)) {
      addPlacesInCode(*source, hitsOfFile[use.path].front()->language, 1, names, use.places);
    } else {
      for (const CodeHit* hit : hitsOfFile[use.path]) {
        addPlacesInCode(hit->body, hit->language, hit->startLine, names, use.places);
      }
    }
    std::ranges::stable_sort(use.places, {}, &Place::line);
  }
  std::ranges::stable_sort(uses, [](const FileUse& a, const FileUse& b) {
    if (a.isTest != b.isTest) return !a.isTest;
    return a.bestRank < b.bestRank;
  });
  return uses;
}

std::vector<std::string> CodeSearch::searchTerms(const std::vector<std::string>& keywords) {
  std::vector<std::string> terms;
  const auto add = [&terms](std::string term) {
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  };
  for (const std::string& keyword : keywords) {
    std::string cleaned = cleanedKeyword(keyword);
    if (characterCount(cleaned) < kShortestTerm) continue;
    std::vector<std::string> words;
    for (std::string& word : SymbolExtractor::words(keyword)) {
      if (characterCount(word) >= kShortestTerm) words.push_back(std::move(word));
    }
    if (words.size() >= 2) {
      for (std::string& word : words) add(std::move(word));
    } else {
      add(std::move(cleaned));
    }
  }
  return terms;
}

std::string CodeSearch::expression(const std::vector<std::string>& terms, bool all) {
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    std::vector<std::string> phrases = {phrase(terms[i])};
    if (i > 0) phrases.push_back(phrase(terms[i - 1] + terms[i]));
    if (i + 1 < terms.size()) phrases.push_back(phrase(terms[i] + terms[i + 1]));
    groups.push_back(phrases.size() == 1 ? phrases.front()
                                         : "(" + text::joined(phrases, " OR ") + ")");
  }
  return "{symbol imports identifiers} : (" + text::joined(groups, all ? " AND " : " OR ") + ")";
}

std::vector<CodeSearch::Place> CodeSearch::matchingLines(const CodeHit& hit,
                                                         const std::vector<std::string>& needles,
                                                         LineMatching matching) {
  std::vector<std::string> normalisedNeedles;
  for (const std::string& needle : needles) normalisedNeedles.push_back(normalised(needle, matching));
  std::vector<Place> full;
  std::vector<Place> partial;
  std::string_view body = hit.body;
  int line = hit.startLine;
  while (full.size() < kMaxLinesPerHit) {
    const std::size_t end = body.find('\n');
    const std::string_view text = body.substr(0, end);
    const std::size_t matched = matchedNeedles(text, normalisedNeedles, matching);
    if (matched > 0) {
      Place place{line, std::string(text::trimmedSpacesAndTabs(text))};
      (matched == normalisedNeedles.size() ? full : partial).push_back(std::move(place));
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
    ++line;
  }
  std::vector<Place>& chosen = full.empty() ? partial : full;
  if (chosen.size() > kMaxLinesPerHit) chosen.resize(kMaxLinesPerHit);
  return chosen;
}

std::vector<CodeSearch::FileUse> CodeSearch::groupByFile(const std::vector<CodeHit>& hits,
                                                         const std::vector<std::string>& needles,
                                                         LineMatching matching) {
  std::vector<FileUse> uses;
  std::unordered_map<std::string, std::size_t> positions;
  for (const CodeHit& hit : hits) {
    const auto [entry, isNew] = positions.try_emplace(hit.path, uses.size());
    if (isNew) uses.push_back(FileUse{hit.path, hit.rank, hit.isTest, {}, hit.symbol});
    FileUse& use = uses[entry->second];
    for (Place& place : matchingLines(hit, needles, matching)) {
      const bool known = std::any_of(use.places.begin(), use.places.end(),
                                     [&](const Place& p) { return p.line == place.line; });
      if (!known) use.places.push_back(std::move(place));
    }
  }
  for (FileUse& use : uses) {
    std::stable_sort(use.places.begin(), use.places.end(),
                     [](const Place& a, const Place& b) { return a.line < b.line; });
  }
  std::stable_sort(uses.begin(), uses.end(), [](const FileUse& a, const FileUse& b) {
    if (a.isTest != b.isTest) return !a.isTest;
    return a.bestRank < b.bestRank;
  });
  return uses;
}

SearchCandidate CodeSearch::definitionCandidate(const CodeHit& hit, int rank,
                                                const std::string& section) {
  const std::string name = hit.symbol.value_or(fileName(hit.path));
  const bool callable =
      hit.kind == CodeChunk::Kind::function || hit.kind == CodeChunk::Kind::method;
  const std::string line = std::to_string(hit.startLine);
  SearchCandidate::Fields fields = fileCandidateFields(hit.path);
  fields.id = "codedef::" + hit.path + ":" + line;
  fields.title = callable ? name + "()" : name;
  fields.subtitle = fileName(hit.path) + ":" + line + std::string(kMiddleDot) + folderName(hit.path);
  fields.localScore = 1.0 - 0.0001 * rank;
  fields.metadata = {
      {std::string(MetadataKey::section), section},
      {std::string(MetadataKey::openWithLine), line},
      {std::string(MetadataKey::chunkType), "code"},
      {std::string(MetadataKey::preview), hit.signature.value_or("")},
      {std::string(MetadataKey::why), std::string(ReasonTag::codeMatch)},
      {std::string(MetadataKey::folder), folderName(hit.path)},
      {std::string(MetadataKey::symbol), name},
      {std::string(MetadataKey::language), hit.language},
  };
  return SearchCandidate(std::move(fields));
}

SearchCandidate CodeSearch::usageCandidate(const FileUse& use, const std::string& name, int rank,
                                           const std::string& section) {
  SearchCandidate::Fields fields = fileCandidateFields(use.path);
  fields.id = "codeuse::" + name + "::" + use.path;
  fields.title = fileName(use.path);
  std::string subtitle = use.places.empty() ? folderName(use.path) : placeText(use.places.front());
  if (use.places.size() > 1) {
    subtitle += std::string(kWideMiddleDot) + std::to_string(use.places.size()) + " places";
  }
  fields.subtitle = std::move(subtitle);
  fields.localScore = 0.5 - 0.0001 * rank;
  std::vector<std::string> previewLines;
  for (const Place& place : use.places) previewLines.push_back(placeText(place));
  fields.metadata = {
      {std::string(MetadataKey::section), section},
      {std::string(MetadataKey::openWithLine),
       use.places.empty() ? "1" : std::to_string(use.places.front().line)},
      {std::string(MetadataKey::chunkType), "code"},
      {std::string(MetadataKey::why), std::string(ReasonTag::codeUse)},
      {std::string(MetadataKey::preview), text::joined(previewLines, "\n")},
      {std::string(MetadataKey::folder), folderName(use.path)},
      {std::string(MetadataKey::symbol), use.symbol.value_or(name)},
  };
  return SearchCandidate(std::move(fields));
}

std::vector<SearchCandidate> CodeSearch::candidates(const std::vector<std::string>& keywords,
                                                    const std::optional<std::string>& language,
                                                    MivoraStore& store, int limit) {
  const std::vector<std::string> terms = searchTerms(keywords);
  if (terms.empty() || limit <= 0) return {};
  std::vector<CodeHit> hits = store.codeMatches(expression(terms, true), language, kKeywordSearchHits);
  if (hits.empty() && spansSeveralKeywords(keywords)) {
    hits = store.codeMatches(expression(terms, false), language, kKeywordSearchHits);
  }
  std::vector<FileUse> uses = groupByFile(hits, terms, {.caseSensitive = false, .wholeWord = false});
  if (uses.size() > static_cast<std::size_t>(limit)) uses.resize(limit);
  const std::string name = text::joined(terms, " ");
  std::vector<SearchCandidate> rows;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    rows.push_back(usageCandidate(uses[i], name, static_cast<int>(i), kCodeSection));
  }
  return rows;
}

}  // namespace mivora
