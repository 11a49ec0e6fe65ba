#pragma once

#include <string>
#include <string_view>

// Text comparisons as the user's locale wants them, over ICU. Every function takes UTF-8;
// invalid sequences count as U+FFFD.
namespace mivora::text {

// Case folded for the default locale (Turkish and Azerbaijani keep dotted and dotless i apart)
// and composed (NFC), so canonically equivalent texts fold alike.
std::string localizedCaseFolded(std::string_view utf8);

// Whether the two texts are equal when letter case is ignored in the user's locale.
bool localizedCaseInsensitiveEquals(std::string_view first, std::string_view second);

// Whether `text` contains `other` when letter case is ignored in the user's locale. An empty
// text contains nothing and is contained in nothing, so an empty name never matches everything.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view other);

}  // namespace mivora::text
