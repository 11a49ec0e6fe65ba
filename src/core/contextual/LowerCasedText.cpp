#include "core/contextual/LowerCasedText.h"

#include <algorithm>
#include <functional>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

LowerCasedText::LowerCasedText(std::string_view text) : ascii_(text::isAscii(text)) {
  if (ascii_) {
    view_ = text;
  } else {
    lowered_ = text::lowercased(text);
    view_ = lowered_;
  }
}

bool LowerCasedText::contains(std::string_view loweredPart) const {
  if (loweredPart.empty()) return true;
  if (!ascii_) return view_.find(loweredPart) != std::string_view::npos;
  // Only ASCII letters change when an ASCII text is lower-cased, so comparing each byte
  // lower-cased finds the same places.
  if (loweredPart.size() > view_.size()) return false;
  const std::boyer_moore_horspool_searcher searcher(
      loweredPart.begin(), loweredPart.end(),
      [](char c) { return std::hash<char>{}(asciiLower(c)); },
      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
  return std::search(view_.begin(), view_.end(), searcher) != view_.end();
}

std::string LowerCasedText::str() const {
  if (!ascii_) return lowered_;
  return text::lowercased(view_);
}

}  // namespace mivora
