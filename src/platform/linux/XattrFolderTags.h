#pragma once

#include <string_view>

#include "platform/FolderTags.h"

namespace mivora {

// Tags kept, as desktop file managers keep them, in the extended attribute "user.xdg.tags":
// names separated by commas. Read through the door to the user's storage: none while the
// folder's storage waits.
class XattrFolderTags final : public FolderTags {
 public:
  static constexpr std::string_view kAttribute = "user.xdg.tags";

  std::vector<std::string> tags(const std::filesystem::path& folder) const override;

  // The non-empty names of the comma-separated value, each trimmed of spaces.
  static std::vector<std::string> parse(std::string_view value);
};

}  // namespace mivora
