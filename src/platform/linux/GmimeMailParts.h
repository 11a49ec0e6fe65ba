#pragma once

#include "platform/MailParts.h"

namespace mivora {

// The MIME structure of messages read with GMime 3 from their bytes in memory.
class GmimeMailParts final : public MailParts {
 public:
  GmimeMailParts();

  std::vector<MailAttachmentPart> attachments(std::string_view message) override;
  std::optional<std::string> partContent(std::string_view message, int part) override;
};

}  // namespace mivora
