#pragma once

#include <string>
#include <string_view>

namespace mivora::x11text {

// ISO 8859-1, the encoding of STRING properties, as UTF-8.
std::string latin1ToUtf8(std::string_view latin1);

// COMPOUND_TEXT (what Xlib programs write for a title that STRING cannot hold) as UTF-8: Latin-1
// text with UTF-8 runs between ESC % G and ESC % @. Characters of the other ISO 2022 sets it may
// switch to are left out.
std::string compoundTextToUtf8(std::string_view compound);

}  // namespace mivora::x11text
