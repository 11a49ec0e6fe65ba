#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/model/Url.h"

// The browsers' history, read-only, and the web-address test applied wherever outside text
// becomes a page to open.
namespace mivora::BrowserHistory {

// Longer addresses are refused outright (bytes of UTF-8).
inline constexpr std::size_t kMaxAddressBytes = 4096;

// The address `text` names when it is a plain web address: RFC 3986 syntax throughout, the
// scheme http or https (any letter case), a non-empty host, and no user information (no "@" in
// the authority, not even an empty user). Anything else — a file, a desktop entry, a custom
// scheme handler, text with spaces or bytes outside ASCII — is nothing, so such text can never
// start a program. The answer keeps `text` exactly as given. Pure; any thread.
std::optional<Url> safeURL(std::string_view text);

}  // namespace mivora::BrowserHistory
