#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// Every spelling one byte edit away from `word` (a deletion, a swap of two neighbours, a
// substitution or an insertion) that keeps its first byte, without repeats and without the
// word itself. Substitutions and insertions draw on the letters and digits the index's
// case-folded words are made of, the word's own bytes and, for a word beyond ASCII, the
// continuation bytes of UTF-8. The typo fallback asks the index for each, so its cost follows
// the word's length, never the size of the index.
//
// A word of more than `kLongestNearSpelledWord` bytes has none: its spellings, each as long as
// the word and as many as its bytes times the alphabet, would take memory that grows with the
// square of its length, and nobody mistypes a word that long (a pasted hash, token or log line
// is no misspelling of a word the index holds).
inline constexpr std::size_t kLongestNearSpelledWord = 64;
std::vector<std::string> nearSpellings(std::string_view word);

}  // namespace mivora
