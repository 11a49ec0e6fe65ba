#pragma once

#include <string>
#include <string_view>

namespace mivora::AttachmentName {

inline constexpr std::size_t kMaxBytes = 255;
inline constexpr std::string_view kFallback = "attachment";

// A file name a message gave one of its parts, made safe to be the last component of a path:
// only what follows the last "/" or "\", without NUL and control characters and without
// leading dots, cut to at most 255 bytes of UTF-8 (the extension kept where it fits).
// Nothing left ("", ".", "..") gives "attachment". "../../.bashrc" → "bashrc".
std::string mended(std::string_view name);

}  // namespace mivora::AttachmentName
