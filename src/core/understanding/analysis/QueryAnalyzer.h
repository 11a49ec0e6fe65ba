#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FileCategory.h"
#include "core/runtime/Date.h"
#include "core/understanding/analysis/AppCatalogProviding.h"
#include "core/understanding/analysis/AppEntry.h"
#include "core/understanding/analysis/PeopleCatalogProviding.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/temporal/TemporalResolver.h"

namespace mivora {

class AnalyzerWords;

// The query analyser: turns one typed query into a `QueryAnalysis` (its tokens, the entities
// it names, the task verb, a relation to an anchor, the "@" filter, flags, the words that say
// what is looked for, and the delexicalised text the intent router reads).
//
// An immutable value: the lexicon, the catalogs and the time resolver are fixed at creation
// and the lexicon's derived word lists are prepared then, so copies are cheap. `analyze` may
// run on any thread, on several at once; it asks each catalog once per query and otherwise
// reads nothing but its own immutable data and `CommonWords`.
//
// It also offers the stateless text primitives the analysis is built from and that ranking
// and several sources share: cutting a query into tokens, the edit distance over characters,
// file extensions, and the near-match rules of typo correction. All are pure functions of
// their arguments; any thread. Characters are user-perceived characters (extended grapheme
// clusters); two characters are equal when canonically equivalent. Results that are pieces of
// the input come back in NFC.
class QueryAnalyzer {
 public:
  // Alias text → the application that owns it.
  using AliasMap = std::map<std::string, AppEntry, std::less<>>;

  QueryAnalyzer(QueryLexicon lexicon, std::shared_ptr<const AppCatalogProviding> apps,
                std::shared_ptr<const PeopleCatalogProviding> people, TemporalResolver temporal);

  const QueryLexicon& lexicon() const;
  const AppCatalogProviding& apps() const { return *apps_; }
  const PeopleCatalogProviding& people() const { return *people_; }
  const TemporalResolver& temporal() const { return temporal_; }

  // The whole reading of the query at the reference date `now`, which only the time resolver
  // sees. Never fails: an empty query gives an analysis without tokens.
  QueryAnalysis analyze(std::string_view query, Date now) const;

  // Whether the lower-case word is a function word of the lexicon, or a word of 8 characters
  // or more within one edit of such a function word.
  bool isFunctionWord(std::string_view word) const;

  // The words of a query in order, letter case as typed. Splits at white space and at
  // , ; ! ? ( ) [ ] { } " “ ”; trims . : ' - from both ends of each piece; drops a
  // possessive 's from pieces of at least 4 characters ("Bob's" gives Bob, "x's" stays).
  // Callers turn the typographic apostrophe into "'" first.
  static std::vector<std::string> tokenize(std::string_view text);

  // Restricted Damerau-Levenshtein (optimal string alignment) distance in characters:
  // insertion, deletion, substitution and swapping two neighbours cost 1 each, and no
  // substring is edited twice. Letter case counts. With `atMost`, a distance above it is
  // answered as `atMost + 1`, and only the table's cells within `atMost` of its diagonal are
  // worked out, so the cost follows the words' length times `atMost`; without it, the cost
  // grows with the product of the lengths, so such callers keep it to short words.
  static std::size_t damerauDistance(std::string_view first, std::string_view second,
                                     std::optional<std::size_t> atMost = std::nullopt);

  // The lower-cased extension of a file-name token: the 1 to 8 letters and numbers after its
  // last full stop, at least one of them a letter. Nothing for ".bashrc", "file.", "1.2",
  // "a.b-c".
  static std::optional<std::string> fileExtension(std::string_view token);

  // The lower-cased words of a text, split at everything that is neither letter nor number;
  // the same words as `QueryText::words`.
  static std::vector<std::string> searchPieces(std::string_view text);

  // The words typos are corrected towards: the lexicon's function, message, calendar and
  // terminal words of at least 5 characters.
  static QueryLexicon::WordSet correctionVocabulary(const QueryLexicon& lexicon);

  // The words of the vocabulary that could be `word` mistyped: same first character, length
  // within one, at most one edit away.
  static QueryLexicon::WordSet typoCandidates(std::string_view word,
                                              const QueryLexicon::WordSet& vocabulary);

  // The aliases that could be `word` mistyped: a single word of at least 5 characters,
  // length within one, at most one edit away.
  static AliasMap nearAliases(std::string_view word, const AliasMap& aliases);

  // The test `nearAliases` applies to each alias.
  static bool isNearAlias(std::string_view alias, std::string_view word);

  // The file kind a query's file-name extension asks for. Screenshot wins over image for the
  // extensions both list; an extension that only the document kind lists gives nothing. The
  // extension is compared as given, so callers lower-case it.
  static std::optional<FileCategory> kind(std::string_view extension);

 private:
  std::shared_ptr<const AnalyzerWords> words_;
  std::shared_ptr<const AppCatalogProviding> apps_;
  std::shared_ptr<const PeopleCatalogProviding> people_;
  TemporalResolver temporal_;
};

}  // namespace mivora
