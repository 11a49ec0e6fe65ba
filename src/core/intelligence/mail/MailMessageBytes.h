#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/model/mail/MailMessage.h"

namespace mivora {

// The bytes of a message as an Internet message (RFC 5322): a Maildir file as it is; for a
// message inside an mbox, its stretch of the file without the "From " line, and with one ">"
// taken from every body line that begins with ">From " (">>From " → ">From "). At most
// `maxBytes`. Nothing when the file cannot be read as a regular file, or its storage waits. Any thread.
std::optional<std::string> mailMessageBytes(const MailMessage& message,
                                            std::size_t maxBytes = 64u << 20);

// The message's bytes as the walk for its parts hands them to the MIME library: bounded
// (BoundedMimeBytes), the same way at every call, so the parts keep their numbers between
// listing them and reading one. A message cut for its parts is named once in the failure log.
std::optional<std::string> mailPartsBytes(const MailMessage& message);

}  // namespace mivora
