#include "core/intelligence/mail/AttachmentName.h"

#include "core/runtime/Text.h"

namespace mivora::AttachmentName {
namespace {

bool isControl(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The longest prefix of `text` of at most `bytes` bytes that ends between two characters.
std::string utf8Prefix(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string capped(const std::string& name) {
  if (name.size() <= kMaxBytes) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
  if (extension == 0 || extension > 16) return utf8Prefix(name, kMaxBytes);
  return utf8Prefix(name.substr(0, dot), kMaxBytes - extension) + name.substr(dot);
}

}  // namespace

std::string mended(std::string_view name) {
  const std::string text = text::repairedUtf8(name);
  const std::size_t slash = text.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string kept;
  for (char32_t codePoint : text::codePoints(last)) {
    if (!isControl(codePoint)) text::appendUtf8(kept, codePoint);
  }
  const std::size_t firstNotDot = kept.find_first_not_of('.');
  kept = firstNotDot == std::string::npos ? std::string() : kept.substr(firstNotDot);
  if (kept.empty()) return std::string(kFallback);
  return capped(kept);
}

}  // namespace mivora::AttachmentName
