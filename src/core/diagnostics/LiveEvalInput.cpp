#include "core/diagnostics/LiveEvalInput.h"

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include "core/runtime/Text.h"
#include "platform/FileContents.h"

namespace mivora::LiveEval {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isValidUtf8(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 codePoint = 0;
    U8_NEXT(bytes, offset, length, codePoint);
    if (codePoint < 0) return false;
  }
  return true;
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

std::optional<std::vector<Input>> readInput(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  const std::optional<std::string> contents = fileContents(path);
  if (!contents || !isValidUtf8(*contents)) return std::nullopt;
  return parseInput(*contents);
}

}  // namespace mivora::LiveEval
