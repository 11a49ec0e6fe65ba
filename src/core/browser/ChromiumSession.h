#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/browser/BrowserSession.h"

namespace mivora {

// Session files larger than this are not read.
inline constexpr std::size_t kMaxChromiumSessionBytes = 64 * 1024 * 1024;

// The windows and tabs of a Chromium-family "Sessions/Session_*" file: "SNSS", a version (1,
// or 3 with markers), then commands of a 16-bit size, an 8-bit id and the payload. The
// commands that place tabs in windows, set their order, their pages and selections, and close
// them are replayed; the others are passed over. Nothing when the header is not one of these;
// a command cut short or that does not add up ends or skips just that command, and nothing is
// read beyond `bytes`. Pure; any thread.
std::optional<BrowserSession> parseChromiumSession(std::string_view bytes);

}  // namespace mivora
