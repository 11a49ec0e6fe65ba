#include "ui/launcher/BoundedPictureReader.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>

#include <mutex>
#include <set>
#include <string>

#include "core/runtime/FailureReport.h"
#include "core/runtime/WorkStop.h"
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

// The bytes a pixel of the picture `reader` reads takes while it is decoded whole and scaled:
// its decoded image (a PNG of 16 bits a channel 8, one of 8 bits 4) and the copy scaling may
// make of it (a PNG with alpha is decoded unpremultiplied, so 4 more).
std::int64_t bytesPerPixel(QImageReader& reader) {
  const QImage::Format format = reader.imageFormat();
  if (format == QImage::Format_Invalid) return kUntoldBytesPerPixel;
  return (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8 + scalingCopyBytesPerPixel(format);
}

// What a PNG's header (its "IHDR" chunk, first in the file) tells of how Qt's reader decodes
// it: asked for a smaller size, it reads a picture of 8 bits a channel in colour (RGB or RGBA),
// not interlaced, row by row and reduces each row as it comes; any other (16 bits a channel,
// grey, a palette, Adam7 interlacing) it decodes whole first.
bool pngReducedAsRead(QIODevice& device) {
  constexpr qint64 kHeaderBytes = 8 + 8 + 13;  // signature, chunk length and type, IHDR's data
  constexpr int kDepthAt = 24;
  constexpr int kColourTypeAt = 25;
  constexpr int kInterlaceAt = 28;
  constexpr char kRgb = 2;
  constexpr char kRgba = 6;
  const QByteArray head = device.peek(kHeaderBytes);
  if (head.size() < kHeaderBytes || head.mid(12, 4) != "IHDR") return false;
  return head[kDepthAt] == 8 && (head[kColourTypeAt] == kRgb || head[kColourTypeAt] == kRgba) &&
         head[kInterlaceAt] == 0;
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

// How the launcher's decoder of a picture spends memory, told by its headers while the device
// is still at its start.
enum class Decoding {
  scaledJpeg,       // a sequential JPEG, decoded straight to the size shown in the DCT domain
  coefficientJpeg,  // a progressive JPEG: every coefficient of the picture kept to its end
  reducedRows,      // rows reduced as they are read
  whole,            // decoded whole, then scaled
};

Decoding decodingOf(const QByteArray& format, QIODevice& device) {
  if (format == "jpeg") {
    const QByteArray head = device.peek(kJpegHeadBytes);
    const std::optional<JpegLayout> layout =
        JpegLayout::of(std::string_view(head.constData(), static_cast<std::size_t>(head.size())));
    return layout && layout->decodesRowByRow() ? Decoding::scaledJpeg : Decoding::coefficientJpeg;
  }
  if (format == "png" && pngReducedAsRead(device)) return Decoding::reducedRows;
  // Qt's WebP reader decodes every still WebP whole, lossy or lossless, with alpha or without.
  return Decoding::whole;
}

// The size Qt's JPEG reader decodes a picture of `declared` pixels at to show it in a square of
// `pixelSide`: scaled in the DCT domain by the largest of a half, a quarter and an eighth that
// leaves it at least the size shown.
QSize jpegDecodedSize(const QSize& declared, int pixelSide) {
  if (declared.width() <= pixelSide && declared.height() <= pixelSide) return declared;
  const QSize shown = declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio);
  const int ratio = std::min(declared.width() / std::max(shown.width(), 1),
                             declared.height() / std::max(shown.height(), 1));
  int divisor = 1;
  while (divisor < 8 && divisor * 2 <= ratio) divisor *= 2;
  return QSize((declared.width() + divisor - 1) / divisor, (declared.height() + divisor - 1) / divisor);
}

// What decoding the picture `reader` reads takes in the launcher beside the picture shown, in
// bytes, as its headers tell, to show it in a square of `pixelSide`; nothing for a JPEG beyond
// what one decoded in the DCT domain may declare.
std::optional<std::int64_t> decodingCost(Decoding decoding, QImageReader& reader,
                                         const QSize& declared, int pixelSide) {
  // Qt decodes a JPEG or a PNG of 8 bits a channel into 32-bit pixels.
  constexpr std::int64_t kDecodedBytesPerPixel = 4;
  switch (decoding) {
    case Decoding::scaledJpeg:
      if (pixelsOf(declared) > BoundedPictureReader::kMaxScaledJpegPixels) return std::nullopt;
      return pixelsOf(jpegDecodedSize(declared, pixelSide)) * kDecodedBytesPerPixel;
    case Decoding::coefficientJpeg:
      return pixelsOf(declared) * BoundedPictureReader::kCoefficientBytesPerPixel;
    case Decoding::reducedRows:
      // A row read and the sums of the reduced row it goes into.
      return std::int64_t{declared.width()} * kDecodedBytesPerPixel * 2;
    case Decoding::whole:
      return pixelsOf(declared) * bytesPerPixel(reader);
  }
  return std::nullopt;
}

QImage fitted(QImage image, int pixelSide) {
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// Whether the work that asked for the picture on this thread no longer wants it.
bool unwanted() {
  const std::shared_ptr<WorkStop> stop = WorkStop::current();
  return stop && stop->stopped();
}

// A device whose reads fail once the work that asked for the picture stopped: the image
// library then ends the decoding where it is instead of going on for nobody.
class StoppableDevice final : public QIODevice {
 public:
  StoppableDevice(QIODevice& source, std::shared_ptr<WorkStop> stop)
      : source_(source), stop_(std::move(stop)) {
    // Unbuffered, so that its position is always the source's.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return source_.isSequential(); }
  qint64 size() const override { return source_.size(); }
  bool seek(qint64 position) override {
    return QIODevice::seek(position) && source_.seek(position);
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    if (stop_->stopped()) return -1;
    return source_.read(data, most);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& source_;
  std::shared_ptr<WorkStop> stop_;
};

BoundedPictureReader::Result decode(QImageReader& reader, int pixelSide) {
  using Outcome = BoundedPictureReader::Outcome;
  BoundedPictureReader::installAllocationLimit();
  reader.setAutoTransform(true);
  BoundedPictureReader::Result result;
  if (unwanted()) {
    result.outcome = Outcome::unreadable;
    return result;
  }
  if (!reader.canRead()) {
    result.outcome = reader.error() == QImageReader::DeviceError || unwanted()
                         ? Outcome::unreadable
                         : Outcome::notAPicture;
    return result;
  }
  // Looked at before the reader reads the size, while the device is still at its start.
  // Only what the headers bound is looked into further: asking the size of an SVG parses it.
  const QByteArray format = reader.format();
  QIODevice* device = reader.device();
  if (!device || !boundedByItsHeaders(format) || (format == "webp" && isAnimatedWebp(*device))) {
    result.outcome = Outcome::overBudget;
    return result;
  }
  const Decoding decoding = decodingOf(format, *device);
  result.declared = reader.size();
  const QSize& declared = result.declared;
  // Nothing is decoded yet: what the image will take is told by the headers alone.
  const std::optional<std::int64_t> cost =
      declared.isValid() && !declared.isEmpty()
          ? decodingCost(decoding, reader, declared, pixelSide)
          : std::nullopt;
  if (!cost || *cost > BoundedPictureReader::kMaxDecodedBytes) {
    result.outcome = Outcome::overBudget;
    return result;
  }
  if (declared.width() > pixelSide || declared.height() > pixelSide) {
    // Rotating by the orientation tag keeps the picture inside the square. Qt's JPEG reader
    // decodes at the eighth (M/8) of the picture just above this size.
    reader.setScaledSize(declared.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  // A decoding ended because nobody wants the picture any more is not the picture's fault.
  if (unwanted()) {
    result.outcome = Outcome::unreadable;
    return result;
  }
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
  const std::shared_ptr<WorkStop> stop = WorkStop::current();
  if (!stop) {
    QImageReader reader(&device);
    return decode(reader, pixelSide);
  }
  StoppableDevice stoppable(device, stop);
  QImageReader reader(&stoppable);
  return decode(reader, pixelSide);
}

BoundedPictureReader::Result BoundedPictureReader::readFile(const std::filesystem::path& file,
                                                            int pixelSide) {
  const std::optional<FailedPictures::Version> version = FailedPictures::versionOf(file);
  if (!version) return Result{Outcome::unreadable, {}, {}};
  if (FailedPictures::shared().contains(*version)) return Result{Outcome::failed, {}, {}};
  Result result;
  {
    // The bytes come through the door to the user's storage, never from the file opened by name;
    // their reads fail once the work that asked for the picture stopped.
    UserStorageDevice device(file.string());
    device.open(QIODevice::ReadOnly);
    result = read(device, pixelSide);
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
