#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FileCategory.h"
#include "core/understanding/AppEntry.h"
#include "core/understanding/QueryLexicon.h"

namespace mivora {

// The query analyser. For now it offers the stateless text primitives that the analysis is
// built from and that ranking and several sources share: cutting a query into tokens, the
// edit distance over characters, file extensions, and the near-match rules of typo
// correction. All are pure functions of their arguments; any thread.
//
// Characters are user-perceived characters (extended grapheme clusters); two characters are
// equal when canonically equivalent. Results that are pieces of the input come back in NFC.
class QueryAnalyzer {
 public:
  // Alias text → the application that owns it.
  using AliasMap = std::map<std::string, AppEntry, std::less<>>;

  // The words of a query in order, letter case as typed. Splits at white space and at
  // , ; ! ? ( ) [ ] { } " “ ”; trims . : ' - from both ends of each piece; drops a
  // possessive 's from pieces of at least 4 characters ("Bob's" gives Bob, "x's" stays).
  // Callers turn the typographic apostrophe into "'" first.
  static std::vector<std::string> tokenize(std::string_view text);

  // Restricted Damerau-Levenshtein (optimal string alignment) distance in characters:
  // insertion, deletion, substitution and swapping two neighbours cost 1 each, and no
  // substring is edited twice. Letter case counts. Cost grows with the product of the
  // lengths, so callers keep it to single words.
  static std::size_t damerauDistance(std::string_view first, std::string_view second);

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

  // The file kind a query's file-name extension asks for. Screenshot wins over image for the
  // extensions both list; an extension that only the document kind lists gives nothing. The
  // extension is compared as given, so callers lower-case it.
  static std::optional<FileCategory> kind(std::string_view extension);
};

}  // namespace mivora
