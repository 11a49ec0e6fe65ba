#pragma once

#include "platform/FileTypeDescriptions.h"

namespace mivora {

// Type descriptions from shared-mime-info through GIO content types. The type is guessed
// from a file name alone; an uncertain guess or the generic byte-stream type means no type
// is known for the extension.
class GioFileTypeDescriptions final : public FileTypeDescriptions {
 public:
  std::optional<std::string> description(std::string_view extension) const override;
};

}  // namespace mivora
