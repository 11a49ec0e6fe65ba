#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"

namespace mivora {

// Common English words, from the bundle's "lexicon/common-words.txt" (one lower-case word a
// line; tools/make-common-words builds it from a dictionary). They keep ordinary words from
// becoming application aliases and typo targets, and a query that names an application only
// by ordinary words needs supporting context. Names (Firefox, Thunderbird) are not common.
class CommonWords {
 public:
  // Whether the word, lower-cased, is a common English word of the program's list. The list
  // is read once, at the first use, by one thread however many ask at once; without the file
  // no word is common. Any thread.
  static bool isCommon(std::string_view word);

  // The list of the bundle; empty when the file is missing or unreadable.
  static CommonWords load(const MivoraResources::Bundle& bundle);

  // A list from text with one word a line; blank lines are skipped, words are lower-cased.
  static CommonWords fromText(std::string_view text);

  // Whether the lower-cased word is in this list.
  bool contains(std::string_view word) const;
  std::size_t size() const { return words_.size(); }

  // Tests only: makes `isCommon` answer from the given list; nothing makes the next use read
  // the bundle again.
  static void setShared(std::optional<CommonWords> words);

 private:
  std::vector<std::string> words_;  // sorted, unique
};

}  // namespace mivora
