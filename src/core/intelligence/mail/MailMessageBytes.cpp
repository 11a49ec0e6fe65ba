#include "core/intelligence/mail/MailMessageBytes.h"

#include <algorithm>

#include "core/intelligence/mail/BoundedMimeBytes.h"
#include "core/runtime/FailureOnce.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

constexpr std::string_view kEscapedFromLine = ">From ";

// Undoes the mbox escape of body lines: one ">" less before "From " at the start of a line,
// however many ">" there are (">>From " → ">From ").
std::string unescapedFromLines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t lineStart = 0;
  while (lineStart < bytes.size()) {
    std::size_t lineEnd = bytes.find('\n', lineStart);
    lineEnd = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
    std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
    const std::size_t quotes = line.find_first_not_of('>');
    if (quotes != std::string_view::npos && quotes > 0 &&
        line.substr(quotes - 1).starts_with(kEscapedFromLine)) {
      line.remove_prefix(1);
    }
    out.append(line);
    lineStart = lineEnd;
  }
  return out;
}

FailureOnce& cutMessages() {
  static FailureOnce* const once = new FailureOnce("mail");  // lives until the process ends
  return *once;
}

}  // namespace

std::optional<std::string> mailPartsBytes(const MailMessage& message) {
  std::optional<std::string> bytes = mailMessageBytes(message);
  if (!bytes) return std::nullopt;
  if (const BoundedMimeBytes::Outcome outcome = BoundedMimeBytes::bound(*bytes);
      !outcome.cut.empty()) {
    cutMessages().note(message.location(),
                       "the mail message " + message.location() + " has " + outcome.cut +
                           ": its attachments past that point are left out of mail answers");
  }
  return bytes;
}

std::optional<std::string> mailMessageBytes(const MailMessage& message, std::size_t maxBytes) {
  const std::shared_ptr<UserStorage> door = UserStorage::shared();
  if (!message.mboxOffset) return door->read(message.path, maxBytes).value;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
      message.mboxLength, static_cast<std::uint64_t>(maxBytes) + 4096));
  std::optional<std::string> stretch = door->readAt(message.path, *message.mboxOffset, wanted).value;
  if (!stretch) return std::nullopt;
  const std::size_t fromLineEnd = stretch->find('\n');
  if (fromLineEnd == std::string::npos) return std::string();
  std::string bytes = unescapedFromLines(std::string_view(*stretch).substr(fromLineEnd + 1));
  if (bytes.size() > maxBytes) bytes.resize(maxBytes);
  return bytes;
}

}  // namespace mivora
