#include "platform/linux/documents/QtPictureImage.h"

#include <malloc.h>

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/SafeFileReader.h"
#include "platform/linux/documents/HeifPictureImage.h"
#include "platform/linux/documents/PngPictureImage.h"
#include "platform/linux/documents/TiffPictureImage.h"
#include "platform/linux/documents/WebpPictureImage.h"
#include "platform/linux/documents/SvgPictureImage.h"
#include "platform/linux/heif/HeifImage.h"

namespace mivora {
namespace {

// Qt's own limit of one decoded image; the reader's address space is the real bound.
constexpr int kAllocationLimitMegabytes = 384;
// How much of a file's start tells a HEIF or AVIF picture (its "ftyp" box and brand), and the
// other formats' signatures.
constexpr std::size_t kHeadBytes = 16;
// Qt's threads that scale and convert images: few, on small stacks (their work is loops over
// rows), as their stacks take the reader's address space.
constexpr int kMostPictureThreads = 4;
constexpr std::uint32_t kPictureThreadStackBytes = 512 * 1024;
// How long the threads are given to start, before the process is limited.
constexpr int kThreadStartMilliseconds = 10'000;

void prepareQtImages() {
  static std::once_flag prepared;
  std::call_once(prepared, [] { QImageReader::setAllocationLimit(kAllocationLimitMegabytes); });
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The picture reduced as it is decoded, when its format is one read so.
ScaledPicture decodeScaled(std::string_view head, const std::filesystem::path& file,
                           int pixelSide) {
  using namespace std::string_view_literals;
  if (startsWith(head, "\x89PNG\r\n\x1a\n"sv)) return decodePngScaled(file, pixelSide);
  if (startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv) ||
      startsWith(head, "II+\0"sv) || startsWith(head, "MM\0+"sv)) {
    return decodeTiffScaled(file, pixelSide);
  }
  if (head.size() >= 12 && startsWith(head, "RIFF"sv) && head.substr(8, 4) == "WEBP"sv) {
    return decodeWebpScaled(file, pixelSide);
  }
  return ScaledPicture::declined();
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

// The image a picture of `declared` pixels is decoded into, cleared: a reader that stops at
// the end of a cut file (Qt's BMP reader does, and says nothing) leaves the rows it did not
// reach as they were, and this helper's memory held the pictures it drew before. Qt's readers
// decode into the image they are handed when its size and format are the picture's; a reader
// that scales as it decodes makes its own image of the smaller size, and writes it whole.
QImage clearedCanvas(QImageReader& reader, const QSize& declared) {
  const bool scalesItself = reader.supportsOption(QImageIOHandler::ScaledSize) &&
                            reader.scaledSize().isValid();
  const QImage::Format format = reader.imageFormat();
  if (scalesItself || !declared.isValid() || format == QImage::Format_Invalid) return {};
  QImage canvas(declared, format);
  canvas.fill(0);
  return canvas;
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
  QImage image = clearedCanvas(reader, declared);
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return fittedPageImage(image, pixelSide);
}

}  // namespace

std::optional<PdfPageImage> drawPicture(const std::filesystem::path& file, int pixelSide) {
  prepareQtImages();
  if (pixelSide <= 0) return std::nullopt;
  const std::optional<std::string> head = readRegularFile(file, kHeadBytes);
  if (!head) return drawQtPicture(file, pixelSide);
  if (HeifImage::isHeif(*head) || HeifImage::isAvif(*head)) {
    const std::optional<std::string> bytes = readWholeRegularFile(file, kMaxHeifFileBytes);
    if (!bytes) return std::nullopt;
    return drawHeifPicture(*bytes, pixelSide);
  }
  const ScaledPicture scaled = decodeScaled(*head, file, pixelSide);
  switch (scaled.outcome) {
    case ScaledPicture::Outcome::decoded: return fittedPageImage(scaled.image, pixelSide);
    case ScaledPicture::Outcome::failed: return std::nullopt;
    case ScaledPicture::Outcome::declined: break;
  }
  return drawQtPicture(file, pixelSide);
}

void startPictureThreads() {
  // One arena of malloc's for all threads: each thread's own would reserve address space.
  mallopt(M_ARENA_MAX, 1);
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = std::clamp(QThread::idealThreadCount(), 1, kMostPictureThreads);
  pool->setStackSize(kPictureThreadStackBytes);
  pool->setExpiryTimeout(-1);  // never ended, so never started again
  pool->setMaxThreadCount(threads);
  // Each task holds its thread until all have one, so that every thread is started. (Waiting
  // for the pool to be done would end its threads.)
  struct Gate {
    QSemaphore started;
    QSemaphore go;
  };
  const auto gate = std::make_shared<Gate>();
  for (int task = 0; task < threads; ++task) {
    pool->start([gate] {
      gate->started.release();
      gate->go.acquire();
    });
  }
  gate->started.tryAcquire(threads, kThreadStartMilliseconds);
  gate->go.release(threads);
}

PdfPageImage fittedPageImage(const QImage& decoded, int pixelSide) {
  if (decoded.width() <= pixelSide && decoded.height() <= pixelSide) return pageImageOf(decoded);
  return pageImageOf(
      decoded.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace mivora
