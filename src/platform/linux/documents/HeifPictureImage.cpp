#include "platform/linux/documents/HeifPictureImage.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/linux/documents/QtPictureImage.h"
#include "platform/linux/heif/HeifImage.h"

namespace mivora {
namespace {

// The decoded picture reduced by a whole factor, each pixel the mean of a square of `factor` ×
// `factor` pixels, straight from libheif's RGB rows: Qt would first copy a picture of 24-bit
// pixels whole into 32-bit ones to scale it, more than the reader's memory holds beside the
// picture itself for a photo of 50 megapixels.
QImage reducedBy(const HeifImage& decoded, int factor) {
  QImage reduced(decoded.width() / factor, decoded.height() / factor, QImage::Format_RGB32);
  const int channels = HeifImage::kBytesPerPixel;
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(reduced.width()) * channels);
  for (int row = 0; row < reduced.height(); ++row) {
    std::ranges::fill(sums, 0u);
    for (int line = row * factor; line < (row + 1) * factor; ++line) {
      const std::uint8_t* pixel = decoded.pixels() + static_cast<std::ptrdiff_t>(line) *
                                                         decoded.bytesPerLine();
      for (int column = 0; column < reduced.width(); ++column) {
        std::uint32_t* sum = sums.data() + static_cast<std::ptrdiff_t>(column) * channels;
        for (int x = 0; x < factor; ++x, pixel += channels) {
          for (int channel = 0; channel < channels; ++channel) sum[channel] += pixel[channel];
        }
      }
    }
    const auto area = static_cast<std::uint32_t>(factor * factor);
    auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(row));
    for (int column = 0; column < reduced.width(); ++column) {
      const std::uint32_t* sum = sums.data() + static_cast<std::ptrdiff_t>(column) * channels;
      out[column] = qRgb(static_cast<int>(sum[0] / area), static_cast<int>(sum[1] / area),
                         static_cast<int>(sum[2] / area));
    }
  }
  return reduced;
}

}  // namespace

std::optional<PdfPageImage> drawHeifPicture(std::string_view bytes, int pixelSide) {
  if (pixelSide <= 0) return std::nullopt;
  const std::unique_ptr<HeifImage> decoded =
      HeifImage::decode(bytes, static_cast<std::size_t>(kMaxHeifPixels));
  if (!decoded) return std::nullopt;
  // Reduced by the largest whole factor that keeps it at least as large as the square, then
  // fitted smoothly.
  const int factor = std::max(1, std::max(decoded->width(), decoded->height()) / pixelSide);
  if (factor > 1) return fittedPageImage(reducedBy(*decoded, factor), pixelSide);
  // The decoded pixels stay libheif's; only the fitted copy is made.
  const QImage image(decoded->pixels(), decoded->width(), decoded->height(),
                     decoded->bytesPerLine(), QImage::Format_RGB888);
  return fittedPageImage(image, pixelSide);
}

}  // namespace mivora
