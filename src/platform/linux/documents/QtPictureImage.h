#pragma once

#include <filesystem>
#include <optional>

#include <QImage>

#include "platform/PdfPageImage.h"

namespace mivora {

// The picture file decoded in this process, fitted into a square of `pixelSide` pixels (never
// enlarged) and turned upright as its orientation tag says: a HEIF (HEIC) picture by libheif
// (`drawHeifPicture`), any other by Qt's image readers, which decode a JPEG straight to about
// the size asked (scaled in the DCT domain). Nothing when no reader knows it or it could not
// be decoded. The program decodes through the document reader (`pictureInReader`), whose
// address-space limit bounds what a decoder keeps. Any thread.
std::optional<PdfPageImage> drawPicture(const std::filesystem::path& file, int pixelSide);

// A decoded picture fitted into a square of `pixelSide` pixels (never enlarged), as the rows
// of pixels handed back to the program.
PdfPageImage fittedPageImage(const QImage& decoded, int pixelSide);

}  // namespace mivora
