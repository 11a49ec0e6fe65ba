#include "core/diagnostics/LiveEvalInput.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include "core/runtime/Text.h"
#include "platform/FileContents.h"

namespace mivora::LiveEval {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the first ill-formed UTF-8 sequence begins; nothing when there is none. ICU walks
// 32-bit offsets, so one character at a time keeps them small whatever the length.
std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes) {
  constexpr std::size_t kLongestSequence = 4;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    if (data[at] < 0x80) {
      ++at;
      continue;
    }
    UChar32 codePoint = 0;
    std::int32_t offset = 0;
    const auto window = static_cast<std::int32_t>(std::min(bytes.size() - at, kLongestSequence));
    U8_NEXT(data + at, offset, window, codePoint);
    if (codePoint < 0) return at;
    at += static_cast<std::size_t>(offset);
  }
  return std::nullopt;
}

// Where the text stops being UTF-8, in the words of the message after "cannot read <file>";
// nothing when it is UTF-8 throughout.
std::optional<std::string> notUtf8(std::string_view text) {
  const std::optional<std::size_t> bad = firstInvalidUtf8(text);
  if (!bad) return std::nullopt;
  const std::string_view before = text.substr(0, *bad);
  const std::size_t line = static_cast<std::size_t>(std::ranges::count(before, '\n')) + 1;
  const std::size_t lastFeed = before.rfind('\n');
  const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
  return "line " + std::to_string(line) + " is not UTF-8 (at byte " +
         std::to_string(*bad - lineStart + 1) + " of the line)";
}

std::optional<Input> decodeInput(std::string_view line) {
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  const auto id = object.find("id");
  const auto q = object.find("q");
  if (id == object.end() || q == object.end() || !id->is_string() || !q->is_string()) {
    return std::nullopt;
  }
  return Input{id->get<std::string>(), q->get<std::string>()};
}

// Lines end at each line feed; one carriage return directly before it belongs to the line end.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view piece = text.substr(0, feed);
    if (feed != std::string_view::npos && piece.ends_with('\r')) piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(piece);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return pieces;
}

}  // namespace

std::vector<Input> parseInput(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<Input> inputs;
  for (const std::string_view line : lines(text)) {
    const std::string_view trimmed = text::trimmedSpacesAndTabs(line);
    if (!trimmed.starts_with('{')) continue;
    if (std::optional<Input> input = decodeInput(trimmed)) inputs.push_back(std::move(*input));
  }
  return inputs;
}

InputFile readInput(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return {};
  const std::optional<std::string> contents = fileContents(path);
  if (!contents) return {};
  if (std::optional<std::string> problem = notUtf8(*contents)) {
    return {.inputs = std::nullopt, .problem = std::move(*problem)};
  }
  return {.inputs = parseInput(*contents), .problem = {}};
}

}  // namespace mivora::LiveEval
