#include "platform/linux/documents/SvgPictureImage.h"

#include <zlib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <string>

#include "platform/SafeFileReader.h"
#include "platform/linux/documents/QtPictureImage.h"

namespace mivora {
namespace {

constexpr std::string_view kGzipMagic = "\x1f\x8b";
constexpr std::size_t kInflateChunkBytes = 64 * 1024;

// The part of a name after its prefix ("xlink:href" gives "href").
QStringView localPart(QStringView qualifiedName) {
  const qsizetype colon = qualifiedName.lastIndexOf(u':');
  return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

bool isLink(const QXmlStreamAttribute& attribute) {
  return localPart(attribute.qualifiedName()) == u"href";
}

// The pictures a drawing carries in itself, kept while their declared pixels fit the budget.
class CarriedPictures {
 public:
  // Whether the picture the data: address `address` carries is kept; its pixels then count.
  // Read as Qt's SVG reader reads it: the bytes after the last "base64," decoded, their format
  // told by their contents.
  bool keep(QStringView address) {
    if (!address.startsWith(u"data")) return false;
    const qsizetype start = address.lastIndexOf(u"base64,");
    if (start < 0) return false;
    QByteArray bytes = QByteArray::fromBase64(address.mid(start + 7).toLatin1());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    if (!reader.canRead() || !toldByItsHeaders(reader.format())) return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return false;
    const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
    if (pixels > left_) return false;
    left_ -= pixels;
    return true;
  }

 private:
  static bool toldByItsHeaders(const QByteArray& format) {
    return format == "png" || format == "jpeg" || format == "webp" || format == "bmp";
  }

  std::int64_t left_ = kMaxSvgCarriedPixels;
};

// Whether the element the reader stands on is drawn: one linking to anything outside the
// document is not, nor a picture that is not kept. A link (`a`) only leads elsewhere when
// followed, which drawing never does.
bool drawsFromWhatItHolds(const QXmlStreamReader& reader, CarriedPictures& carried) {
  const QStringView name = localPart(reader.qualifiedName());
  const bool isPicture = name.compare(u"image", Qt::CaseInsensitive) == 0;
  const bool isAnchor = name == u"a";
  for (const QXmlStreamAttribute& attribute : reader.attributes()) {
    if (!isLink(attribute)) continue;
    const QStringView target = attribute.value();
    if (isPicture) {
      if (!carried.keep(target)) return false;
    } else if (!isAnchor && !target.startsWith(u'#')) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> inflated(std::string_view gzip, std::size_t maxBytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  std::string text;
  std::string chunk(kInflateChunkBytes, '\0');
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    // A stream cut short stops with Z_BUF_ERROR once nothing more can be made of it.
    if ((status != Z_OK && status != Z_STREAM_END) || text.size() + produced > maxBytes) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    text.append(chunk.data(), produced);
  }
  inflateEnd(&stream);
  return text;
}

// Drawing text takes the fonts of a GUI application; the document reader has none until its
// first drawing with text, and then keeps one on the offscreen platform for its life.
bool guiApplicationReady() {
  if (const QCoreApplication* application = QCoreApplication::instance()) {
    return qobject_cast<const QGuiApplication*>(application) != nullptr;
  }
  static int argumentCount = 3;
  static char program[] = "orvanta-document-reader";
  static char platformOption[] = "-platform";
  static char platform[] = "offscreen";
  static char* arguments[] = {program, platformOption, platform, nullptr};
  new QGuiApplication(argumentCount, arguments);  // never destroyed: it ends with the process
  return true;
}

}  // namespace

bool isSvgFormat(const QByteArray& format) { return format == "svg" || format == "svgz"; }

std::optional<QByteArray> selfContainedSvg(std::string_view xml) {
  QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
  // As Qt's SVG reader reads it: names as written, prefixes included.
  reader.setNamespaceProcessing(false);
  QByteArray kept;
  QXmlStreamWriter writer(&kept);
  CarriedPictures carried;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument:
        writer.writeStartDocument();
        break;
      case QXmlStreamReader::EndDocument:
        writer.writeEndDocument();
        break;
      case QXmlStreamReader::StartElement:
        if (!drawsFromWhatItHolds(reader, carried)) {
          reader.skipCurrentElement();
          break;
        }
        writer.writeStartElement(reader.qualifiedName().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        }
        break;
      case QXmlStreamReader::EndElement:
        writer.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA()) {
          writer.writeCDATA(reader.text().toString());
        } else {
          writer.writeCharacters(reader.text().toString());
        }
        break;
      default:  // comments, processing instructions, the type declaration, unknown entities
        break;
    }
  }
  if (reader.hasError()) return std::nullopt;
  return kept;
}

std::optional<PdfPageImage> drawSvgPicture(const std::filesystem::path& file, int pixelSide) {
  if (pixelSide <= 0) return std::nullopt;
  std::optional<std::string> bytes = readWholeRegularFile(file, kMaxSvgFileBytes);
  if (!bytes) return std::nullopt;
  if (bytes->starts_with(kGzipMagic)) {
    bytes = inflated(*bytes, kMaxSvgInflatedBytes);
    if (!bytes) return std::nullopt;
  }
  const std::optional<QByteArray> drawing = selfContainedSvg(*bytes);
  if (!drawing || !guiApplicationReady()) return std::nullopt;
  QSvgRenderer renderer(*drawing);
  if (!renderer.isValid()) return std::nullopt;
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) size = QSize(pixelSide, pixelSide);
  if (size.width() > pixelSide || size.height() > pixelSide) {
    size = size.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return fittedPageImage(image, pixelSide);
}

}  // namespace mivora
