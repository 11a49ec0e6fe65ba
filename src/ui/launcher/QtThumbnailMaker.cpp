#include "ui/launcher/QtThumbnailMaker.h"

#include <QBuffer>

#include <cstring>

#include "platform/FileStart.h"
#include "platform/PdfPageImage.h"
#include "platform/UserStorage.h"
#include "ui/launcher/BoundedPictureReader.h"
#include "ui/launcher/FailedPictures.h"

namespace mivora {
namespace {

constexpr int kMaxPixelSide = 4096;

constexpr std::string_view kPdfMagic = "%PDF-";

// The file's first bytes tell a PDF; they are read aside by the document reader, so storage
// that stopped answering holds up the reader, never a thread of the program (nothing then:
// the file gets no thumbnail). Read through the door only when no reader could start.
std::optional<bool> startsLikePdfAside(const std::filesystem::path& file) {
  const FileStart start = readFileStartAside(file, kPdfMagic.size());
  switch (start.outcome) {
    case FileStart::Outcome::read: return start.bytes.starts_with(kPdfMagic);
    case FileStart::Outcome::noReader: {
      const auto head = UserStorage::shared()->read(file, kPdfMagic.size());
      if (head.pending()) return std::nullopt;
      return head.value && head.value->starts_with(kPdfMagic);
    }
    default: return std::nullopt;
  }
}

constexpr QImage::Format kThumbnailFormat = QImage::Format_ARGB32_Premultiplied;

}  // namespace

QtThumbnailMaker::QtThumbnailMaker() { BoundedPictureReader::installAllocationLimit(); }

std::optional<ThumbnailImage> QtThumbnailMaker::thumbnail(const std::filesystem::path& file,
                                                          int pixelSide) {
  if (pixelSide <= 0 || pixelSide > kMaxPixelSide) return std::nullopt;
  const auto status = UserStorage::shared()->status(file);
  if (!status.value || status.value->kind != UserStorage::Kind::file) return std::nullopt;
  // A picture that failed is not opened again until it changes.
  const auto version = FailedPictures::versionOf(file);
  if (version && FailedPictures::shared().contains(*version)) return std::nullopt;
  const std::optional<bool> isPdf = startsLikePdfAside(file);
  if (!isPdf) return std::nullopt;
  auto image = *isPdf ? pdfThumbnail(file, pixelSide) : pictureThumbnail(file, pixelSide);
  if (!image || image->isNull()) return std::nullopt;
  return thumbnailImage(*image);
}

std::optional<ThumbnailImage> QtThumbnailMaker::decoded(const EncodedThumbnail& cached,
                                                        int pixelSide) {
  if (pixelSide <= 0 || pixelSide > kMaxPixelSide) return std::nullopt;
  QByteArray bytes =
      QByteArray::fromRawData(cached.png.data(), static_cast<qsizetype>(cached.png.size()));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  const BoundedPictureReader::Result result = BoundedPictureReader::read(buffer, pixelSide);
  if (result.outcome != BoundedPictureReader::Outcome::decoded) return std::nullopt;
  return thumbnailImage(result.image);
}

ThumbnailImage QtThumbnailMaker::thumbnailImage(const QImage& image) {
  const QImage converted = image.convertToFormat(kThumbnailFormat);
  ThumbnailImage thumbnail{{}, converted.width(), converted.height()};
  thumbnail.pixels.resize(static_cast<std::size_t>(converted.width()) *
                          static_cast<std::size_t>(converted.height()));
  const std::size_t rowBytes = static_cast<std::size_t>(converted.width()) * sizeof(std::uint32_t);
  for (int row = 0; row < converted.height(); ++row) {
    std::memcpy(thumbnail.pixels.data() + static_cast<std::size_t>(row) * converted.width(),
                converted.constScanLine(row), rowBytes);
  }
  return thumbnail;
}

QImage QtThumbnailMaker::image(const ThumbnailImage& thumbnail) {
  if (thumbnail.width <= 0 || thumbnail.height <= 0 ||
      thumbnail.pixels.size() != static_cast<std::size_t>(thumbnail.width) *
                                     static_cast<std::size_t>(thumbnail.height)) {
    return {};
  }
  // The pixels belong to `thumbnail`; the copy owns its own.
  return QImage(reinterpret_cast<const uchar*>(thumbnail.pixels.data()), thumbnail.width,
                thumbnail.height, static_cast<qsizetype>(thumbnail.width) * 4, kThumbnailFormat)
      .copy();
}

std::optional<QImage> QtThumbnailMaker::pictureThumbnail(const std::filesystem::path& file,
                                                         int pixelSide) {
  BoundedPictureReader::Result result = BoundedPictureReader::readFile(file, pixelSide);
  if (result.outcome != BoundedPictureReader::Outcome::decoded) return std::nullopt;
  return std::move(result.image);
}

std::optional<QImage> QtThumbnailMaker::pdfThumbnail(const std::filesystem::path& file,
                                                     int pixelSide) {
  const auto page = firstPdfPageImage(file, pixelSide);
  if (!page) return std::nullopt;
  QImage image = BoundedPictureReader::imageOf(*page);
  if (image.isNull()) return std::nullopt;
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace mivora
