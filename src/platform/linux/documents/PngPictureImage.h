#pragma once

#include <filesystem>

#include "platform/linux/documents/ScaledPicture.h"

namespace mivora {

// The PNG picture at `file`, larger than a square of `pixelSide` pixels, decoded by libpng row
// by row and reduced as the rows come (an interlaced one from its last pass, every second row
// whole): it costs a row and the reduced picture, whatever its size and depth. Declined when it
// is no PNG or fits in the square (decoded whole elsewhere). Any thread.
ScaledPicture decodePngScaled(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
