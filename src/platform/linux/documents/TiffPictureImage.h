#pragma once

#include <filesystem>

#include "platform/linux/documents/ScaledPicture.h"

namespace mivora {

// The first picture of the TIFF file `file`, larger than a square of `pixelSide` pixels,
// decoded by libtiff a band of strips or tiles at a time (any depth, RGB, grey, CMYK, YCbCr,
// a palette) and reduced as the bands come, then turned upright as its orientation tag says:
// it costs a band and the reduced picture, whatever its size. Declined when it is no TIFF,
// fits in the square, or has a layout libtiff's RGBA reading does not know or strips too tall
// to read by bands. Any thread.
ScaledPicture decodeTiffScaled(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
