#include "ui/launcher/QtThumbnailMaker.h"

#include <QBuffer>
#include <QImageReader>

#include <fstream>

#include "platform/PdfPageImage.h"

namespace mivora {
namespace {

constexpr int kMaxPixelSide = 4096;

bool startsLikePdf(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  char head[5] = {};
  stream.read(head, sizeof head);
  return stream.gcount() == sizeof head && std::string_view(head, sizeof head) == "%PDF-";
}

std::optional<ThumbnailImage> encodedPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return ThumbnailImage{bytes.toStdString(), image.width(), image.height()};
}

QImage fromPageImage(const PdfPageImage& page) {
  QImage::Format format = QImage::Format_Invalid;
  switch (page.format) {
    case PdfPageImage::Format::argb32:
      format = QImage::Format_ARGB32;
      break;
    case PdfPageImage::Format::rgb32:
      format = QImage::Format_RGB32;
      break;
    case PdfPageImage::Format::bgr24:
      format = QImage::Format_BGR888;
      break;
    case PdfPageImage::Format::gray8:
      format = QImage::Format_Grayscale8;
      break;
  }
  // The pixels belong to `page`; the copy owns its own.
  return QImage(reinterpret_cast<const uchar*>(page.pixels.data()), page.width, page.height,
                page.bytesPerRow, format)
      .copy();
}

}  // namespace

std::optional<ThumbnailImage> QtThumbnailMaker::thumbnail(const std::filesystem::path& file,
                                                          int pixelSide) {
  if (pixelSide <= 0 || pixelSide > kMaxPixelSide) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  auto image =
      startsLikePdf(file) ? pdfThumbnail(file, pixelSide) : pictureThumbnail(file, pixelSide);
  if (!image || image->isNull()) return std::nullopt;
  return encodedPng(*image);
}

std::optional<QImage> QtThumbnailMaker::pictureThumbnail(const std::filesystem::path& file,
                                                         int pixelSide) {
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setAutoTransform(true);
  if (!reader.canRead()) return std::nullopt;
  const QSize stored = reader.size();
  if (stored.isValid() && (stored.width() > pixelSide || stored.height() > pixelSide)) {
    // Rotating by the orientation tag keeps the picture inside the square.
    reader.setScaledSize(stored.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.width() > pixelSide || image.height() > pixelSide) {
    // Readers that could not tell their size beforehand decode in full.
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

std::optional<QImage> QtThumbnailMaker::pdfThumbnail(const std::filesystem::path& file,
                                                     int pixelSide) {
  const auto page = firstPdfPageImage(file, pixelSide);
  if (!page) return std::nullopt;
  QImage image = fromPageImage(*page);
  if (image.isNull()) return std::nullopt;
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace mivora
