#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/PdfPageImage.h"

namespace mivora {

// The most pixels a HEIF picture drawn in the document reader may declare. libheif keeps the
// decoded picture twice while it converts it (its planes, then the interleaved RGB handed
// over), about 6 bytes a pixel at its peak, which has to fit in the reader's address space
// beside its libraries: a photo of 63 megapixels does.
inline constexpr std::int64_t kMaxHeifPixels = 64'000'000;
// The largest HEIF file read whole into the reader's memory to be decoded.
inline constexpr std::size_t kMaxHeifFileBytes = std::size_t{64} << 20;

// The primary picture of the HEIF (HEIC) or AVIF file `bytes` hold, decoded by libheif in this
// process (turned upright as the file's transformations say) and fitted into a square of
// `pixelSide` pixels, never enlarged. Nothing when it declares more than `kMaxHeifPixels`
// (told before any of it is decoded) or cannot be decoded. Any thread.
std::optional<PdfPageImage> drawHeifPicture(std::string_view bytes, int pixelSide);

}  // namespace mivora
