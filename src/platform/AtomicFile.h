#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace mivora {

// Writes files that must never be seen half-written: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the file is renamed over the target.
class AtomicFile {
 public:
  enum class Error { none, cannotCreate, cannotWrite, cannotRename };

  // Writes `contents` to `path` with permission bits `mode`, creating missing parent folders
  // (mode 0700). Returns `Error::none` on success; on failure the target is unchanged.
  static Error write(const std::filesystem::path& path, std::string_view contents,
                     mode_t mode = 0600);
};

}  // namespace mivora
