#include "core/understanding/analysis/QueryText.h"

#include <algorithm>

#include "core/understanding/analysis/QueryCharacters.h"

namespace mivora {
namespace {

bool isAsciiLetterOrDigit(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

// Every byte is a character; `lower` is already lower-cased.
void appendSimpleWords(std::string_view lower, std::vector<std::string>& words) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= lower.size(); ++at) {
    if (at < lower.size() && isAsciiLetterOrDigit(lower[at])) continue;
    if (at > start) words.emplace_back(lower.substr(start, at - start));
    start = at + 1;
  }
}

void appendWords(const CharacterText& characters, std::vector<std::string>& words) {
  const std::string_view bytes = characters.bytes();
  std::size_t wordStart = 0;  // byte offset
  std::size_t offset = 0;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    const std::string_view character = characters[index];
    offset += character.size();
    if (query_characters::isLetterOrNumber(character)) continue;
    const std::size_t wordEnd = offset - character.size();
    if (wordEnd > wordStart) words.emplace_back(bytes.substr(wordStart, wordEnd - wordStart));
    wordStart = offset;
  }
  if (bytes.size() > wordStart) words.emplace_back(bytes.substr(wordStart));
}

}  // namespace

std::vector<std::string> QueryText::words(std::string_view text) {
  std::vector<std::string> words;
  const std::string lower = query_characters::lowercased(text);
  if (query_characters::isSimple(lower)) {
    appendSimpleWords(lower, words);
  } else {
    appendWords(CharacterText(lower), words);
  }
  return words;
}

bool QueryText::contains(std::string_view text, std::string_view phrase) {
  const std::vector<std::string> phraseWords = words(phrase);
  if (phraseWords.empty()) return false;
  return containsWords(words(text), phraseWords);
}

bool QueryText::containsWords(std::span<const std::string> textWords,
                              std::span<const std::string> phrase) {
  if (phrase.empty()) return false;
  return std::ranges::search(textWords, phrase).begin() != textWords.end();
}

}  // namespace mivora
