#pragma once

#include <filesystem>

#include "platform/linux/documents/ScaledPicture.h"

namespace mivora {

// The largest WebP file read whole into the reader's memory to be decoded.
inline constexpr std::size_t kMaxWebpFileBytes = std::size_t{128} << 20;

// The WebP picture at `file`, larger than a square of `pixelSide` pixels, decoded by libwebp
// straight to its size fitted into the square (libwebp scales the rows as it decodes them: a
// lossy picture costs a few rows, a lossless one its own pixels once); of an animation, the
// first frame, as it shows on the canvas, decoded so. Declined when it is no WebP or fits in
// the square. Any thread.
ScaledPicture decodeWebpScaled(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
