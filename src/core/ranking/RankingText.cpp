#include "core/ranking/RankingText.h"

#include <algorithm>

#include "core/runtime/Text.h"

namespace mivora::RankingText {
namespace {

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Calls `emit(run)` for each maximal run of letters and digits.
template <typename Emit>
void forEachLetterDigitRun(std::string_view text, Emit&& emit) {
  if (text::isAscii(text)) {
    std::size_t start = 0;
    while (start < text.size()) {
      while (start < text.size() && !isAsciiLetterOrDigit(text[start])) ++start;
      std::size_t end = start;
      while (end < text.size() && isAsciiLetterOrDigit(text[end])) ++end;
      if (end > start) emit(std::string(text.substr(start, end - start)));
      start = end;
    }
    return;
  }
  std::u32string run;
  for (const char32_t codePoint : text::codePoints(text::nfc(text))) {
    if (text::isLetterOrDigit(codePoint)) {
      run.push_back(codePoint);
    } else if (!run.empty()) {
      emit(text::utf8(run));
      run.clear();
    }
  }
  if (!run.empty()) emit(text::utf8(run));
}

}  // namespace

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
  std::vector<std::string> runs;
  forEachLetterDigitRun(text, [&](std::string run) { runs.push_back(std::move(run)); });
  return runs;
}

std::string compactLetterDigits(std::string_view text) {
  std::string compact;
  forEachLetterDigitRun(text, [&](const std::string& run) { compact += run; });
  return compact;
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
