#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FileCategory.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryLexicon.h"

namespace mivora {

// The query lexicon with the word lists the analyser derives from it, prepared once when the
// analyser is made rather than on every query. Immutable; any thread.
class AnalyzerWords {
 public:
  // A relation phrase cut into words, with the relation it names.
  struct RelationPhrase {
    std::vector<std::string> words;
    MivoraPlan::Relation relation;
  };

  // A `kinds` entry whose name is a file kind.
  struct KindEntry {
    FileCategory category;
    QueryLexicon::WordSet words;  // single words and two-word phrases
  };

  explicit AnalyzerWords(QueryLexicon lexicon);

  // The words of a phrase or name cut at spaces, empty pieces dropped.
  static std::vector<std::string> wordsOf(std::string_view phrase);

  const QueryLexicon& lexicon() const { return lexicon_; }

  // Function, message, calendar and terminal words long enough to correct typos towards.
  const QueryLexicon::WordSet& typoVocabulary() const { return typoVocabulary_; }

  // Relation phrases with most words first; phrases naming no relation are left out.
  const std::vector<RelationPhrase>& relationPhrases() const { return relationPhrases_; }

  const std::vector<KindEntry>& kindEntries() const { return kindEntries_; }

  // A word in any word list of `kinds`, whether or not the list's name is a file kind.
  bool isKindWord(std::string_view word) const { return allKindWords_.contains(word); }

  // A word listed under the kind "folder".
  bool isFolderKindWord(std::string_view word) const { return folderKindWords_.contains(word); }

  // A function word, or a long word (8 characters or more) within one edit of a long function
  // word: "somthing" still reads as grammar.
  bool isFunctionWord(std::string_view word) const;

 private:
  struct LongWord {
    std::string word;
    std::size_t characters;
  };

  QueryLexicon lexicon_;
  QueryLexicon::WordSet typoVocabulary_;
  std::vector<LongWord> longFunctionWords_;
  std::vector<RelationPhrase> relationPhrases_;
  std::vector<KindEntry> kindEntries_;
  QueryLexicon::WordSet allKindWords_;
  QueryLexicon::WordSet folderKindWords_;
};

}  // namespace mivora
