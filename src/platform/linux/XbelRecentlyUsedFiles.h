#pragma once

#include <filesystem>
#include <optional>

#include "platform/RecentlyUsedFiles.h"

namespace mivora {

// The desktop's recently-used list, `$XDG_DATA_HOME/recently-used.xbel` (XBEL, as GLib's
// bookmark file writes it), read at every call. A bookmark's last use is the newest of its
// visited time, its modified time and the times each application registered it; only
// `file://` bookmarks count, and a bookmark without any of these times is left out.
class XbelRecentlyUsedFiles final : public RecentlyUsedFiles {
 public:
  // The standard file of the current `$XDG_DATA_HOME`, or the given one.
  explicit XbelRecentlyUsedFiles(std::optional<std::filesystem::path> file = std::nullopt)
      : file_(std::move(file)) {}

  std::vector<FileUse> uses() const override;

 private:
  std::optional<std::filesystem::path> file_;
};

}  // namespace mivora
