#pragma once

#include <filesystem>
#include <optional>

#include <QImage>

#include "platform/PdfPageImage.h"

namespace mivora {

// The picture file decoded in this process, fitted into a square of `pixelSide` pixels (never
// enlarged) and turned upright as its orientation tag says: a HEIF (HEIC) or AVIF picture by
// libheif (`drawHeifPicture`); a PNG, TIFF or WebP picture larger than the square, and an
// animated WebP's first frame, reduced as it is decoded (`decodePngScaled`, `decodeTiffScaled`,
// `decodeWebpScaled`), so that it costs what the size shown costs; any other by Qt's image readers, which decode a JPEG straight to about the
// size asked (scaled in the DCT domain). Nothing when no reader knows it or it could not be
// decoded. The program decodes through the document reader (`pictureInReader`), whose
// address-space limit bounds what a decoder keeps, after `startPictureThreads`. Any thread.
std::optional<PdfPageImage> drawPicture(const std::filesystem::path& file, int pixelSide);

// Starts the threads on which Qt scales and converts large images (its global thread pool), for
// good: called before the process limits its address space, since a thread that could not
// start under the limit would leave Qt waiting for its part of the work for ever. Qt never
// starts another one.
void startPictureThreads();

// A decoded picture fitted into a square of `pixelSide` pixels (never enlarged), as the rows
// of pixels handed back to the program.
PdfPageImage fittedPageImage(const QImage& decoded, int pixelSide);

}  // namespace mivora
