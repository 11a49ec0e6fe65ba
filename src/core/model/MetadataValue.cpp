#include "core/model/MetadataValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/runtime/Text.h"

namespace mivora::MetadataValue {

bool isFlagSet(const std::optional<std::string>& value) { return value && *value == kTrue; }

std::string real(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string realWithPoint(double value) {
  std::string text = real(value);
  if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parseReal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') {  // from_chars refuses a leading plus sign
    ++begin;
    if (begin == end || *begin == '-') return std::nullopt;
  }
  const auto result = std::from_chars(begin, end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "inf" and "nan" are not decimal numbers
  return value;
}

std::string time(Date date) { return real(secondsSince1970(date)); }

std::optional<Date> parseTime(std::string_view text) {
  const auto seconds = parseReal(text);
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return dateFromSecondsSince1970(*seconds);
}

std::vector<std::string> splitList(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  while (true) {
    const auto at = text.find(separator);
    const auto piece = text.substr(0, at);
    if (!piece.empty()) items.emplace_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return items;
}

std::string joinList(const std::vector<std::string>& items, std::string_view separator) {
  return text::joined(items, separator);
}

std::string addingReasonTag(const std::optional<std::string>& why, std::string_view tag) {
  auto tags = splitList(why.value_or(""), kTagSeparator);
  if (std::ranges::find(tags, tag) != tags.end()) return *why;
  tags.emplace_back(tag);
  return joinList(tags, kTagSeparator);
}

}  // namespace mivora::MetadataValue
