#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class MailParts;
template <>
std::shared_ptr<MailParts> platformDefault<MailParts>();

// One MIME part of a message that carries a file name.
struct MailAttachmentPart {
  // The Content-Disposition "filename", else the Content-Type "name", with RFC 2231 and
  // RFC 2047 encodings decoded. Outside input: it is not fit for a path as it stands.
  std::string fileName;
  // The part's position among all parts of the message, depth first from 0.
  int part = 0;

  friend bool operator==(const MailAttachmentPart&, const MailAttachmentPart&) = default;
};

// The MIME structure of a mail message given as its bytes (RFC 5322, headers first). Any
// thread; calls may overlap.
class MailParts {
 public:
  virtual ~MailParts() = default;

  // The parts with a file name, in part order; empty when the bytes hold no message.
  virtual std::vector<MailAttachmentPart> attachments(std::string_view message) = 0;
  // The part's content with its transfer encoding undone. A broken encoding gives what
  // decodes of it; nothing when there is no such part.
  virtual std::optional<std::string> partContent(std::string_view message, int part) = 0;

  static std::shared_ptr<MailParts> shared() { return ProcessWide<MailParts>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the platform's).
  static void setShared(std::shared_ptr<MailParts> service) {
    ProcessWide<MailParts>::setShared(std::move(service));
  }
};

}  // namespace mivora
