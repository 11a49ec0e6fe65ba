#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text tests of ranking and the intent filter. "Ignoring case" means full Unicode lower-casing
// with canonically equivalent forms equal; plain ASCII takes a fast path, since every
// candidate field passes through here on each keystroke.
namespace mivora::RankingText {

// The comparison form: lower-cased and canonically composed.
std::string lowercased(std::string_view text);

// Whether `lowercasedText` holds `lowercasedPart`; an empty part is contained nowhere, so an
// empty keyword is never evidence of a match.
bool contains(std::string_view lowercasedText, std::string_view lowercasedPart);

bool equalIgnoringCase(std::string_view a, std::string_view b);

// User-perceived characters.
std::size_t characterCount(std::string_view text);

// The maximal runs of letters and decimal digits, in order ("tetris-game 2" → tetris, game, 2).
std::vector<std::string> letterDigitRuns(std::string_view text);

// The text without every character that is neither a letter nor a decimal digit.
std::string compactLetterDigits(std::string_view text);

// What follows the last "." of a file name, when that dot is not the name's first character
// and the part after it is not empty and holds no space ("report.pdf" → "pdf"; ".gitignore"
// and "notes 2.0 final" have none).
std::string_view pathExtension(std::string_view name);

// The name without its extension and the dot before it.
std::string_view deletingPathExtension(std::string_view name);

}  // namespace mivora::RankingText
