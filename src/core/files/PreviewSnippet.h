#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Cutting a readable excerpt out of a long text for the preview pane. Lengths count
// user-perceived characters. Pure; any thread.
namespace mivora::PreviewSnippet {

// How much of the text's start is shown when no term matches.
inline constexpr std::size_t kLeadingLimit = 240;

// A window of `radius` characters either side of the earliest occurrence of any term of two
// or more characters (case and diacritics ignored), started on a word when a space comes
// soon, white space collapsed, with "…" where the window cuts the text. Without a match,
// `leading(text, kLeadingLimit)`. Nothing for an empty text.
std::optional<std::string> extract(std::string_view text, const std::vector<std::string>& terms,
                                   std::size_t radius);

// The first `limit` characters of the collapsed start of the text, with "…" when it goes
// on; nothing when no visible character is left.
std::optional<std::string> leading(std::string_view text, std::size_t limit);

// The text's pieces between white space and line breaks, joined by single spaces.
std::string collapse(std::string_view text);

}  // namespace mivora::PreviewSnippet
