#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora::TextMatch {

// Word matching with light stemming, for short event, command and file texts.

// The lower-cased words of a text: the runs of letters and numbers (the same words as
// `QueryText::words`).
std::vector<std::string> words(std::string_view text);

// The word without the first of "ing", "ed", "es", "s" that it ends with and that leaves at
// least three characters ("meetings" → "meeting", "notes" → "not", "note" stays).
std::string stem(std::string_view word);

// How many of the terms (each entry counted, duplicates too) match a word of the text: the
// word begins with the term, or has the term's stem, or (terms of 4+ characters) begins with
// the term's stem, or (terms of 5+ characters) is one edit or swap away from it with the same
// first character and a length at most one apart. A term that holds several words
// ("mysql_upgrade") matches when its words match words of the text in a row, each by those
// rules.
std::size_t matchedCount(const std::vector<std::string>& terms, std::string_view text);

// The terms prepared once for `matchedCount` over many texts (a whole shell history).
class Terms {
 public:
  explicit Terms(const std::vector<std::string>& terms);
  ~Terms();
  Terms(Terms&&) noexcept;
  Terms& operator=(Terms&&) noexcept;

  // As the free `matchedCount` with these terms.
  std::size_t matchedCount(std::string_view text) const;
  // The same over the text's `words`, split beforehand.
  std::size_t matchedCountInWords(const std::vector<std::string>& lowerCaseWords) const;

  // What a word of a text must be for each term to match there: its first character (the
  // term's, lower-cased) and a test of the word. A term of several words needs its first.
  struct WordNeed {
    std::string firstCharacter;
    std::function<bool(std::string_view word)> passes;
  };
  std::vector<WordNeed> wordNeeds() const;

  struct Term;

 private:
  std::vector<Term> terms_;
};

}  // namespace mivora::TextMatch
