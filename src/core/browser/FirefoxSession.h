#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/browser/BrowserSession.h"

namespace mivora {

// A larger declared content is refused before anything is decompressed.
inline constexpr std::size_t kMaxFirefoxSessionBytes = 64 * 1024 * 1024;

// The JSON text inside a "mozLz40" file: the magic "mozLz40\0", the content's size (32 bits,
// little-endian, at most 64 MiB) and one LZ4 block. Nothing for another magic, a size out of
// range, or a block that does not decompress to exactly that size. Pure; any thread.
std::optional<std::string> decompressMozLz4(std::string_view bytes);

// The windows and tabs of a session store's JSON: `windows[].tabs[]`, each tab showing
// `entries[index - 1]`; windows and tabs numbered from 1; `selectedWindow` and `selected` give
// the front window and its tab. A private window, should one be written, is left out; a tab
// without a usable entry is skipped. Nothing for text that is not such JSON. Pure; any thread.
std::optional<BrowserSession> parseFirefoxSessionJson(std::string_view json);

// Both steps for the bytes of "sessionstore-backups/recovery.jsonlz4".
std::optional<BrowserSession> parseFirefoxSession(std::string_view bytes);

}  // namespace mivora
