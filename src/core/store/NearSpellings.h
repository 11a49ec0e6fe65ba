#pragma once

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
std::vector<std::string> nearSpellings(std::string_view word);

}  // namespace mivora
