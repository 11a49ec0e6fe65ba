#pragma once

#include <cstddef>

#include "platform/ExtendedAttributes.h"

namespace mivora {

// getxattr(2), following a symbolic link to its target, asked through the door to the user's
// storage: nothing while the file's storage waits.
class XattrExtendedAttributes final : public ExtendedAttributes {
 public:
  // The most the kernel stores for one attribute.
  static constexpr std::size_t kMaxValueBytes = 64 * 1024;

  std::optional<std::string> value(const std::filesystem::path& file,
                                   std::string_view name) const override;
};

}  // namespace mivora
