#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/mail/MailPerson.h"
#include "core/runtime/Date.h"

namespace mivora {

// The headers of one mail message on this computer, and where the message lies: a file of its
// own (a Maildir message) or a stretch of an mbox file.
struct MailMessage {
  std::string path;  // the message file, or the mbox that holds the message
  // In an mbox: the byte offset of the message's "From " line and the number of bytes up to
  // the next one (or the end of the file). Absent for a file of its own.
  std::optional<std::uint64_t> mboxOffset;
  std::uint64_t mboxLength = 0;
  std::string subject;  // decoded, spaces and tabs trimmed; empty when absent
  std::vector<MailPerson> from;
  std::vector<MailPerson> to;
  std::vector<MailPerson> cc;
  // The Date header; absent when missing or unreadable (the index puts the file's modification
  // time in its place).
  std::optional<Date> date;

  // From, then To, then Cc; duplicates stay.
  std::vector<MailPerson> participants() const;
  // The path, followed by "#" and the offset for a message inside an mbox: what tells two
  // messages of one file apart.
  std::string location() const;

  bool operator==(const MailMessage&) const = default;
};

}  // namespace mivora
