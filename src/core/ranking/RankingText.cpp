#include "core/ranking/RankingText.h"

#include <algorithm>

#include "core/runtime/Text.h"

namespace mivora::RankingText {

std::string lowercased(std::string_view text) {
  if (text::isAscii(text)) {
    std::string lower(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  return text::nfc(text::lowercased(text));
}

bool contains(std::string_view lowercasedText, std::string_view lowercasedPart) {
  return !lowercasedPart.empty() && lowercasedText.find(lowercasedPart) != std::string_view::npos;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return lowercased(a) == lowercased(b);
}

std::size_t characterCount(std::string_view text) {
  if (!text::isAscii(text)) return text::graphemeCount(text);
  std::size_t count = text.size();
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] == '\r' && text[i] == '\n') --count;  // one character, as a grapheme
  }
  return count;
}

std::vector<std::string> letterDigitRuns(std::string_view text) {
  return text::words(text, text::WordCase::kept, {.anyNumber = false});
}

std::string compactLetterDigits(std::string_view text) {
  return text::joined(letterDigitRuns(text), "");
}

std::string_view pathExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (extension.find(' ') != std::string_view::npos) return {};
  return extension;
}

std::string_view deletingPathExtension(std::string_view name) {
  const std::string_view extension = pathExtension(name);
  if (extension.empty()) return name;
  return name.substr(0, name.size() - extension.size() - 1);
}

}  // namespace mivora::RankingText
