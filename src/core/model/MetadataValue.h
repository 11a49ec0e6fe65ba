#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"

// Value encodings of candidate metadata.
namespace mivora::MetadataValue {

inline constexpr std::string_view kTrue = "true";
inline constexpr std::string_view kFalse = "false";
inline constexpr std::string_view kTagSeparator = "|";
inline constexpr std::string_view kAttendeeSeparator = ", ";

// Only exactly "true" is set; every other value, and absence, is not.
bool isFlagSet(const std::optional<std::string>& value);

// The shortest decimal text that reads back as the same double ("0.35").
std::string real(double value);
// As `real`, with ".0" on a whole number ("5400.0").
std::string realWithPoint(double value);
// A real, or nothing when the text is not entirely a decimal floating-point number.
std::optional<double> parseReal(std::string_view text);

// Seconds since 1970 as real text.
std::string time(Date date);
std::optional<Date> parseTime(std::string_view text);

// Splits at the separator, dropping empty pieces.
std::vector<std::string> splitList(std::string_view text, std::string_view separator);
std::string joinList(const std::vector<std::string>& items, std::string_view separator);

// The "why" value with `tag` appended unless it is already there; an absent value counts as
// no tags.
std::string addingReasonTag(const std::optional<std::string>& why, std::string_view tag);

}  // namespace mivora::MetadataValue
