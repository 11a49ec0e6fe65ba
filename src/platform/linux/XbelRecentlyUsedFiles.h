#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/RecentlyUsedFiles.h"

namespace mivora {

// The desktop's recently-used list, `$XDG_DATA_HOME/recently-used.xbel` (XBEL, as GLib's
// bookmark file writes it), read at every call. A bookmark's last use is the newest of its
// visited time, its modified time and the times each application registered it; only
// `file://` bookmarks count, and a bookmark without any of these times is left out.
// The file is streamed through GLib's markup parser, never built into a tree; a file past
// either cap below, or no well-formed list, gives no uses (a cap said once in the failure log).
class XbelRecentlyUsedFiles final : public RecentlyUsedFiles {
 public:
  // Lists the desktop writes hold a few MB at most (each bookmark some hundred bytes, pruned
  // by age); the whole list is parsed at each call, so this bounds a call's work.
  static constexpr std::uintmax_t kMaxListBytes = 16 * 1024 * 1024;
  // xbel › bookmark › info › metadata › applications › application is six levels.
  static constexpr int kMaxDepth = 16;

  // The standard file of the current `$XDG_DATA_HOME`, or the given one.
  explicit XbelRecentlyUsedFiles(std::optional<std::filesystem::path> file = std::nullopt)
      : file_(std::move(file)) {}

  std::vector<FileUse> uses() const override;

 private:
  std::optional<std::filesystem::path> file_;
};

}  // namespace mivora
