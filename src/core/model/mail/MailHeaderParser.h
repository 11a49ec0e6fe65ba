#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/mail/MailMessage.h"

namespace mivora {

// The most a message's header block is looked for in: the parser reads no further.
inline constexpr std::size_t kMailHeaderWindow = 32768;

// The message whose header block (RFC 5322) starts at the first byte of `bytes` (after the
// "From " line in an mbox): From, To, Cc, Subject and Date, with encoded words decoded. The
// block ends at the first empty line, or with the window. Invalid UTF-8 becomes U+FFFD.
// Nothing when the block has neither From, To nor Subject. Only `path` of the result's
// location is set. Pure; any thread.
std::optional<MailMessage> parseMailHeaders(std::string_view bytes, std::string path);

}  // namespace mivora
