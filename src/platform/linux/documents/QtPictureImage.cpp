#include "platform/linux/documents/QtPictureImage.h"

#include <malloc.h>

#include <QImage>
#include <QImageReader>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/SafeFileReader.h"
#include "platform/linux/documents/HeifPictureImage.h"
#include "platform/linux/documents/SvgPictureImage.h"
#include "platform/linux/heif/HeifImage.h"

namespace mivora {
namespace {

// Qt's own limit of one decoded image; the reader's address space is the real bound.
constexpr int kAllocationLimitMegabytes = 384;
// How much of a file's start tells a HEIF picture (its "ftyp" box and brand).
constexpr std::size_t kHeifHeadBytes = 16;

void prepareQtImages() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    // Qt scales large images on threads of its own; each would reserve an arena of malloc's
    // address space, which the reader's limit counts.
    mallopt(M_ARENA_MAX, 1);
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
  });
}

PdfPageImage pageImageOf(const QImage& decoded) {
  const bool opaque = !decoded.hasAlphaChannel();
  const QImage image =
      decoded.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  PdfPageImage page{.width = image.width(),
                    .height = image.height(),
                    .bytesPerRow = static_cast<int>(image.bytesPerLine()),
                    .format = opaque ? PdfPageImage::Format::rgb32 : PdfPageImage::Format::argb32};
  page.pixels.assign(reinterpret_cast<const char*>(image.constBits()),
                     static_cast<std::size_t>(image.sizeInBytes()));
  return page;
}

std::optional<PdfPageImage> drawQtPicture(const std::filesystem::path& file, int pixelSide) {
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setAutoTransform(true);
  if (!reader.canRead() || pixelSide <= 0) return std::nullopt;
  if (isSvgFormat(reader.format())) return drawSvgPicture(file, pixelSide);
  const QSize declared = reader.size();
  if (declared.isValid() && (declared.width() > pixelSide || declared.height() > pixelSide)) {
    // Qt's JPEG reader decodes at the eighth (M/8) just above this size, then fits it.
    reader.setScaledSize(declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return fittedPageImage(image, pixelSide);
}

}  // namespace

std::optional<PdfPageImage> drawPicture(const std::filesystem::path& file, int pixelSide) {
  prepareQtImages();
  const std::optional<std::string> head = readRegularFile(file, kHeifHeadBytes);
  if (!head || !HeifImage::isHeif(*head)) return drawQtPicture(file, pixelSide);
  const std::optional<std::string> bytes = readWholeRegularFile(file, kMaxHeifFileBytes);
  if (!bytes) return std::nullopt;
  return drawHeifPicture(*bytes, pixelSide);
}

PdfPageImage fittedPageImage(const QImage& decoded, int pixelSide) {
  if (decoded.width() <= pixelSide && decoded.height() <= pixelSide) return pageImageOf(decoded);
  return pageImageOf(
      decoded.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace mivora
