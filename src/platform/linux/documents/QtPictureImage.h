#pragma once

#include <filesystem>
#include <optional>

#include "platform/PdfPageImage.h"

namespace mivora {

// The picture file decoded by Qt's image readers in this process, fitted into a square of
// `pixelSide` pixels (never enlarged) and turned upright as its orientation tag says; a JPEG is
// decoded straight to about the size asked (scaled in the DCT domain). Nothing when no image
// reader knows it or it could not be decoded. The program decodes through the document reader
// (`pictureInReader`), whose address-space limit bounds what a decoder keeps. Any thread.
std::optional<PdfPageImage> drawPicture(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
