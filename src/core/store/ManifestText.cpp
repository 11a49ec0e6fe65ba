#include "core/store/ManifestText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "core/runtime/Text.h"
#include "platform/SafeFileReader.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

bool isHorizontalSpace(UChar32 codePoint) {
  return codePoint == '\t' || u_charType(codePoint) == U_SPACE_SEPARATOR;
}

// The length in bytes of the character a lead byte starts, or 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// A project's manifest is the user's: read through the door to the user's storage.
std::optional<std::string> ManifestText::read(const std::filesystem::path& file) {
  auto text = UserStorage::shared()->read(file.string(), kMaxFileBytes + 1).value;
  if (!text || text->size() > kMaxFileBytes || !text::isValidUtf8(*text)) return std::nullopt;
  return text;
}

std::vector<std::string_view> ManifestText::lines(std::string_view text, bool keepEmpty) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t feed = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, feed - start);
    if (feed < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    if (keepEmpty || !line.empty()) out.push_back(line);
    start = feed + 1;
  }
  return out;
}

std::string_view ManifestText::trimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 codePoint = 0;
    U8_NEXT(bytes, next, length, codePoint);
    if (!isHorizontalSpace(codePoint)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 codePoint = 0;
    U8_PREV(bytes, start, previous, codePoint);
    if (!isHorizontalSpace(codePoint)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string_view ManifestText::trimmedOf(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> ManifestText::pieces(std::string_view text,
                                                   std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string_view> ManifestText::piecesAt(std::string_view text,
                                                     std::string_view separator) {
  std::vector<std::string_view> out;
  if (separator.empty()) {
    if (!text.empty()) out.push_back(text);
    return out;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return out;
}

std::string ManifestText::removingAll(std::string_view text,
                                      std::initializer_list<std::string_view> texts) {
  std::string out(text);
  for (const std::string_view removed : texts) {
    std::string kept;
    kept.reserve(out.size());
    std::size_t start = 0;
    for (std::size_t found = out.find(removed); found != std::string::npos;
         found = out.find(removed, start)) {
      kept.append(out, start, found - start);
      start = found + removed.size();
    }
    kept.append(out, start);
    out = std::move(kept);
  }
  return out;
}

std::size_t ManifestText::incompleteTailLength(std::string_view bytes) {
  constexpr std::size_t kLongestSequence = 4;
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back < kLongestSequence && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if (isContinuation(byte)) continue;
    const std::size_t needed = sequenceLength(byte);
    return needed > back ? back : 0;
  }
  return 0;
}

}  // namespace mivora
