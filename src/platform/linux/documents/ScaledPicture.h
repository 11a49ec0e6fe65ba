#pragma once

#include <filesystem>

#include <QImage>
#include <QSize>

#include "platform/linux/OwnedFd.h"

namespace mivora {

// A picture decoded straight to a small size while its file is read (rows or tiles reduced as
// they come), so that what decoding it costs follows the size shown rather than the picture's.
struct ScaledPicture {
  enum class Outcome {
    declined,  // not a picture this decoder reduces as it reads (another format, small enough
               // to decode whole, or a layout it does not read piece by piece)
    failed,    // damaged, or beyond what the decoder reads
    decoded,   // `image` holds it, fitted into the square and turned upright
  };
  Outcome outcome = Outcome::declined;
  QImage image;

  static ScaledPicture declined() { return {}; }
  static ScaledPicture failed() { return {Outcome::failed, {}}; }
};

// The size a picture of `declared` pixels takes fitted into a square of `pixelSide` pixels,
// keeping its shape, each side at least 1; nothing asked of a picture no larger than the square.
QSize fittedSize(QSize declared, int pixelSide);

// The regular file at `path` opened for reading, as `readRegularFile` opens it: a symbolic
// link in its last component is not followed, and a FIFO or a device is refused rather than
// waited on. An empty descriptor when it cannot be opened so.
OwnedFd openPictureFile(const std::filesystem::path& path);

// `image` turned upright as an orientation tag of TIFF or Exif says (1 to 8); any other value
// leaves it as it is.
QImage uprightByOrientationTag(QImage image, int orientation);

}  // namespace mivora
