#include "platform/linux/documents/HeifPictureImage.h"

#include <QImage>

#include "platform/linux/documents/QtPictureImage.h"
#include "platform/linux/heif/HeifImage.h"

namespace mivora {

std::optional<PdfPageImage> drawHeifPicture(std::string_view bytes, int pixelSide) {
  if (pixelSide <= 0) return std::nullopt;
  const std::unique_ptr<HeifImage> decoded =
      HeifImage::decode(bytes, static_cast<std::size_t>(kMaxHeifPixels));
  if (!decoded) return std::nullopt;
  // The decoded pixels stay libheif's; only the fitted copy is made.
  const QImage image(decoded->pixels(), decoded->width(), decoded->height(),
                     decoded->bytesPerLine(), QImage::Format_RGB888);
  return fittedPageImage(image, pixelSide);
}

}  // namespace mivora
