#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode text helpers over ICU. Every function takes and returns UTF-8; invalid UTF-8
// sequences are treated as U+FFFD and never make a function fail. Nothing here depends on
// the user's locale.
namespace mivora::text {

// Full Unicode default lower-casing (root locale), so "İ" and "ẞ" map the same everywhere.
// Whether every byte is below 0x80.
bool isAscii(std::string_view bytes);

std::string lowercased(std::string_view utf8);

// Number of user-perceived characters (extended grapheme clusters). "\r\n" counts as one.
std::size_t graphemeCount(std::string_view utf8);

// The first `count` grapheme clusters of the text (the whole text when it has fewer).
std::string graphemePrefix(std::string_view utf8, std::size_t count);

// Character classes of one code point (general categories L*, N*, M*).
bool isLetter(char32_t codePoint);
bool isNumber(char32_t codePoint);
bool isMark(char32_t codePoint);
bool isLetterOrDigit(char32_t codePoint);  // a letter, or a decimal digit (Nd)
bool isWhitespace(char32_t codePoint);     // Unicode White_Space

// Canonical composition (NFC) of the text.
std::string nfc(std::string_view utf8);

// True when the two texts are canonically equivalent ("é" precomposed equals "e" + U+0301).
bool nfcEqual(std::string_view a, std::string_view b);

// The text without leading and trailing Unicode white space (and line breaks).
std::string trimmedWhitespace(std::string_view utf8);

// The same part of valid UTF-8 text, without copying it (for large texts); an invalid sequence
// counts as no white space.
std::string_view trimmedWhitespaceView(std::string_view utf8);

// The valid UTF-8 text without leading and trailing tabs and Unicode space separators; line
// breaks are content and stay.
std::string_view trimmedSpacesAndTabs(std::string_view utf8);

// Case-and-diacritic folding: case folded, combining marks removed after canonical
// decomposition, recomposed to NFC. "Résumé" and "RESUME" fold to the same text.
std::string folded(std::string_view utf8);

// The parts with the separator between each two of them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// Whether the bytes are well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view bytes);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD, in one pass and without
// decoding the whole text first (for large files); well-formed text comes back unchanged.
std::string repairedUtf8(std::string_view bytes);

// Repairs the bytes where they lie, as `repairedUtf8` does: well-formed text is only read,
// and only text with a broken sequence is written anew, once. For copies of many megabytes.
void repairUtf8(std::string& bytes);

// Whether the text holds nothing but Unicode white space (and line breaks); true when empty.
// Reads no further than its first other character.
bool isAllWhitespace(std::string_view utf8);

// Decodes the UTF-8 text into code points (invalid sequences become U+FFFD).
std::u32string codePoints(std::string_view utf8);

// Encodes code points as UTF-8 (surrogates and values past U+10FFFF become U+FFFD).
std::string utf8(std::u32string_view codePoints);
// Appends one code point to UTF-8 text, as `utf8` encodes it.
void appendUtf8(std::string& out, char32_t codePoint);

// How `words` treats letter case.
enum class WordCase {
  kept,     // as written
  lowered,  // full lower-casing, as `lowercased`
  folded,   // case and diacritics folded away, as `folded` (always composed)
};

// The rules on which the callers of `words` differ, besides case.
struct WordRules {
  // Canonical composition (NFC) before cutting, so "e" + U+0301 is the one letter "é".
  bool composed = true;
  // Every Unicode number ("²", "Ⅻ") belongs to words; otherwise only decimal digits do.
  bool anyNumber = true;
  // Words are cut between user-perceived characters, and a character whose first code point
  // is a letter or number belongs whole, its marks included ("İ" lower-cased to "i" + U+0307
  // stays in its word); otherwise between code points, and a mark cuts like punctuation.
  bool wholeCharacters = false;
};

// The maximal runs of letters and numbers of the text, in order, after the case mapping;
// everything else only separates them ("Q3-Report_final.PDF" → Q3, Report, final, PDF).
// Apostrophes separate too ("d'été" → d, été). Plain ASCII takes a fast path with the same
// result: runs of A–Z, a–z and 0–9.
std::vector<std::string> words(std::string_view utf8, WordCase letterCase,
                               WordRules rules = {});

// The bytes with every byte other than an ASCII letter, an ASCII digit or one of
// `plainPunctuation` written as "%" and two upper-case hexadecimal digits ("a b" → "a%20b").
std::string percentEncoded(std::string_view bytes, std::string_view plainPunctuation);

}  // namespace mivora::text
