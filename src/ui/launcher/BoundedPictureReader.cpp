#include "ui/launcher/BoundedPictureReader.h"

#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>

#include <mutex>
#include <set>
#include <string>

#include "core/runtime/FailureReport.h"
#include "platform/PictureImage.h"
#include "platform/UserStorage.h"
#include "platform/qt/UserStorageDevice.h"
#include "ui/launcher/FailedPictures.h"
#include "ui/launcher/JpegLayout.h"

namespace mivora {
namespace {

constexpr std::string_view kReportName = "preview pictures";
// How much of a JPEG's start is looked at for its headers (its Exif and colour profile come
// before its frame).
constexpr qint64 kJpegHeadBytes = 256 * 1024;
// How much of a file's start tells its type by its contents.
constexpr qint64 kTypeHeadBytes = 4096;
// What a pixel of a picture whose reader does not tell the image it decodes into takes: the
// readers that do not (WebP, GIF) decode into 32-bit pixels, with or without alpha, so at worst
// with the 32-bit copy scaling makes.
constexpr std::int64_t kUntoldBytesPerPixel = 8;

std::int64_t pixelsOf(const QSize& size) {
  return static_cast<std::int64_t>(size.width()) * size.height();
}

// The most pixels the launcher decodes itself of a JPEG, as `device` holds it.
std::int64_t jpegBound(QIODevice& device) {
  const QByteArray head = device.peek(kJpegHeadBytes);
  const std::optional<JpegLayout> layout =
      JpegLayout::of(std::string_view(head.constData(), static_cast<std::size_t>(head.size())));
  if (layout && layout->decodesRowByRow()) return BoundedPictureReader::kMaxScaledJpegPixels;
  return BoundedPictureReader::kMaxCoefficientPixels;
}

// The bytes a pixel of a decoded image in `format` takes besides itself while it is scaled
// smoothly: Qt scales only 32-bit pixels without alpha or with it premultiplied, and their
// 64-bit kin, and copies an image of any other format into one of those first.
std::int64_t scalingCopyBytesPerPixel(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
      return 0;
    case QImage::Format_RGBA64:
    case QImage::Format_Grayscale16:
      return 8;
    default:
      return 4;
  }
}

// The bytes a pixel of the picture `reader` reads takes while the launcher decodes and scales
// it: its decoded image (a PNG of 16 bits a channel 8, one of 8 bits 4) and the copy scaling
// may make of it (a PNG with alpha is decoded unpremultiplied, so 4 more).
std::int64_t bytesPerPixel(QImageReader& reader) {
  const QImage::Format format = reader.imageFormat();
  if (format == QImage::Format_Invalid) return kUntoldBytesPerPixel;
  return (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8 + scalingCopyBytesPerPixel(format);
}

// Whether the launcher may decode pictures of `format` itself: those whose decoders cost what
// the picture's headers declare, read before any of it is decoded. An SVG names pictures and
// draws for as long as it says, an ICO's directory need not tell the size of the picture it
// holds, and a GIF's or TIFF's frames and directories may hold more than their header tells.
bool boundedByItsHeaders(const QByteArray& format) {
  return format == "jpeg" || format == "png" || format == "webp";
}

// Whether the WebP `device` holds, at its start, is animated: its extended header ("VP8X", the
// first chunk) says so. Qt's reader of such a WebP makes a canvas of the whole picture as soon
// as it is asked the size, and decodes each frame whole beside it, so it is never asked here.
bool isAnimatedWebp(QIODevice& device) {
  // "RIFF", the file's length, "WEBP", the first chunk's name and length, then its flags.
  constexpr qint64 kFlagsAt = 20;
  constexpr char kAnimationFlag = 0x02;
  const QByteArray head = device.peek(kFlagsAt + 1);
  return head.size() == kFlagsAt + 1 && head.startsWith("RIFF") && head.mid(8, 8) == "WEBPVP8X" &&
         (head[kFlagsAt] & kAnimationFlag) != 0;
}

// Whether the launcher decodes the picture `reader` reads itself. `jpegPixels` is the bound of
// a JPEG, read while the device was still at its start.
bool withinLauncherBound(QImageReader& reader, const QSize& declared,
                         std::optional<std::int64_t> jpegPixels) {
  if (!declared.isValid() || declared.isEmpty()) return false;
  if (jpegPixels) return pixelsOf(declared) <= *jpegPixels;
  // Nothing is decoded yet: what the image will take is told by the headers alone.
  return pixelsOf(declared) <= BoundedPictureReader::kMaxDecodedBytes / bytesPerPixel(reader);
}

QImage fitted(QImage image, int pixelSide) {
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

BoundedPictureReader::Result decode(QImageReader& reader, int pixelSide) {
  using Outcome = BoundedPictureReader::Outcome;
  BoundedPictureReader::installAllocationLimit();
  reader.setAutoTransform(true);
  BoundedPictureReader::Result result;
  if (!reader.canRead()) {
    result.outcome =
        reader.error() == QImageReader::DeviceError ? Outcome::unreadable : Outcome::notAPicture;
    return result;
  }
  // Looked at before the reader reads the size, while the device is still at its start.
  // Only what the headers bound is looked into further: asking the size of an SVG parses it.
  const QByteArray format = reader.format();
  QIODevice* device = reader.device();
  if (!boundedByItsHeaders(format) || (format == "webp" && (!device || isAnimatedWebp(*device)))) {
    result.outcome = Outcome::overBudget;
    return result;
  }
  std::optional<std::int64_t> jpegPixels;
  if (format == "jpeg") jpegPixels = device ? jpegBound(*device) : 0;
  result.declared = reader.size();
  if (!withinLauncherBound(reader, result.declared, jpegPixels)) {
    result.outcome = Outcome::overBudget;
    return result;
  }
  const QSize& declared = result.declared;
  if (declared.width() > pixelSide || declared.height() > pixelSide) {
    // Rotating by the orientation tag keeps the picture inside the square. Qt's JPEG reader
    // decodes at the eighth (M/8) of the picture just above this size.
    reader.setScaledSize(declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) {
    result.outcome =
        reader.error() == QImageReader::DeviceError ? Outcome::unreadable : Outcome::failed;
    return result;
  }
  result.image = fitted(std::move(image), pixelSide);
  result.outcome = Outcome::decoded;
  return result;
}

// What the picture declares, when the launcher read its size (it reads none of a format it
// leaves to the document reader).
std::string sizeText(const QSize& declared) {
  if (!declared.isValid()) return "";
  return "it declares " + std::to_string(declared.width()) + " x " +
         std::to_string(declared.height()) + " pixels, and ";
}

// What the document reader's drawing of a picture beyond the launcher's bound gives.
BoundedPictureReader::Result resultOfDrawing(const ReaderPicture& drawn, int pixelSide,
                                             BoundedPictureReader::Result result) {
  using Outcome = BoundedPictureReader::Outcome;
  switch (drawn.outcome) {
    case ReaderPicture::Outcome::drawn:
      result.image = fitted(BoundedPictureReader::imageOf(drawn.image), pixelSide);
      result.outcome = result.image.isNull() ? Outcome::failed : Outcome::decoded;
      break;
    case ReaderPicture::Outcome::refused:
    case ReaderPicture::Outcome::failed:
      result.outcome = Outcome::failed;
      break;
    case ReaderPicture::Outcome::unread:
      result.outcome = Outcome::unreadable;
      break;
  }
  return result;
}

// Why the picture is left out, for the failure log; nothing when the document reader said it.
std::optional<std::string> why(const BoundedPictureReader::Result& result,
                               ReaderPicture::Outcome readerOutcome) {
  if (readerOutcome == ReaderPicture::Outcome::failed) return std::nullopt;
  return sizeText(result.declared) + "the picture reader could not decode it";
}

// The type the file's first bytes tell; the default type when they tell none or cannot be read.
QMimeType contentType(const std::filesystem::path& file) {
  static const QMimeDatabase database;
  const auto head = UserStorage::shared()->read(file, static_cast<std::size_t>(kTypeHeadBytes));
  if (!head.value) return {};
  return database.mimeTypeForData(QByteArray::fromStdString(*head.value));
}

bool isPicture(const QMimeType& type) {
  return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

// HEIF pictures (HEIC photos of phones) and AVIF ones are decoded by the document reader's
// libheif.
bool isForLibheif(const QMimeType& type) {
  return type.inherits(QStringLiteral("image/heif")) || type.inherits(QStringLiteral("image/avif"));
}

// Says once per format that pictures of it show their icon.
void tellUnknownFormat(const QMimeType& type, const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::set<QString> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(type.name()).second) return;
  }
  FailureReport::shared().note(
      kReportName, "no picture reader installed knows " + type.name().toStdString() +
                       " pictures, such as " + file.string() + "; they show their icon");
}

}  // namespace

void BoundedPictureReader::installAllocationLimit() {
  static std::once_flag installed;
  std::call_once(installed, [] { QImageReader::setAllocationLimit(kAllocationLimitMegabytes); });
}

BoundedPictureReader::Result BoundedPictureReader::read(QIODevice& device, int pixelSide) {
  QImageReader reader(&device);
  return decode(reader, pixelSide);
}

BoundedPictureReader::Result BoundedPictureReader::readFile(const std::filesystem::path& file,
                                                            int pixelSide) {
  const std::optional<FailedPictures::Version> version = FailedPictures::versionOf(file);
  if (!version) return Result{Outcome::unreadable, {}, {}};
  if (FailedPictures::shared().contains(*version)) return Result{Outcome::failed, {}, {}};
  Result result;
  {
    // The bytes come through the door to the user's storage, never from the file opened by name.
    UserStorageDevice device(file.string());
    QImageReader reader(&device);
    result = decode(reader, pixelSide);
    if (device.readFailed()) return Result{Outcome::unreadable, {}, result.declared};
  }
  if (result.outcome == Outcome::notAPicture) {
    const QMimeType type = contentType(file);
    if (!isForLibheif(type)) {
      if (isPicture(type)) tellUnknownFormat(type, file);
      return result;
    }
  }
  // What the launcher does not decode itself, or fails on, the reader may still draw.
  const bool inReader = result.outcome != Outcome::decoded && result.outcome != Outcome::unreadable;
  ReaderPicture::Outcome readerOutcome = ReaderPicture::Outcome::drawn;
  if (inReader) {
    const ReaderPicture drawn = pictureInReader(file, pixelSide);
    readerOutcome = drawn.outcome;
    result = resultOfDrawing(drawn, pixelSide, std::move(result));
  }
  // A read that failed (a stalled or vanished mount, a reader not there) is not held against
  // the picture.
  if (result.outcome == Outcome::failed && FailedPictures::shared().remember(*version)) {
    if (const auto reason = why(result, readerOutcome)) {
      FailureReport::shared().note(kReportName, "left out the picture of " + file.string() +
                                                    ": " + *reason + "; its icon is shown");
    }
  }
  return result;
}

QImage BoundedPictureReader::imageOf(const PdfPageImage& drawing) {
  QImage::Format format = QImage::Format_Invalid;
  switch (drawing.format) {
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
  // The pixels belong to `drawing`; the copy owns its own.
  return QImage(reinterpret_cast<const uchar*>(drawing.pixels.data()), drawing.width,
                drawing.height, drawing.bytesPerRow, format)
      .copy();
}

}  // namespace mivora
