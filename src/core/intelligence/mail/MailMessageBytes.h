#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/model/mail/MailMessage.h"

namespace mivora {

// The bytes of a message as an Internet message (RFC 5322): a Maildir file as it is; for a
// message inside an mbox, its stretch of the file without the "From " line, and with one ">"
// taken from every body line that begins with ">From " (">>From " → ">From "). At most
// `maxBytes`. Nothing when the file cannot be read as a regular file. Any thread.
std::optional<std::string> mailMessageBytes(const MailMessage& message,
                                            std::size_t maxBytes = 64u << 20);

}  // namespace mivora
