#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperPictureImage.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/documents/SvgPictureImage.h"
#include "store/IndexerTestSupport.h"

// SVG drawings are drawn by the document reader from what they hold alone: what they name by
// path or address is never opened, and the pictures they carry count against a budget.
namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr QRgb kOrange = 0xFFE6A959;

// A PNG of one colour, written by Qt's PNG writer.
QByteArray png(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

// A PNG of 8 x 8 pixels whose header then declares `declared` pixels, with its checksum mended:
// its header is all a reader of its size looks at.
QByteArray pngDeclaring(QSize declared) {
  QByteArray bytes = png(QSize(8, 8), kOrange);
  // The signature (8 bytes), the chunk's length (4), "IHDR", then width and height, big-endian,
  // and after the chunk's 13 bytes its checksum of its type and data.
  for (int byte = 0; byte < 4; ++byte) {
    bytes[16 + byte] = static_cast<char>((declared.width() >> (8 * (3 - byte))) & 0xFF);
    bytes[20 + byte] = static_cast<char>((declared.height() >> (8 * (3 - byte))) & 0xFF);
  }
  const uLong checksum = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
  for (int byte = 0; byte < 4; ++byte) {
    bytes[29 + byte] = static_cast<char>((checksum >> (8 * (3 - byte))) & 0xFF);
  }
  return bytes;
}

std::string dataAddress(const char* type, const QByteArray& bytes) {
  return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
}

std::string pictureNaming(const std::string& target) {
  return R"(<image x="100" y="0" width="100" height="100" xlink:href=")" + target + R"("/>)";
}

// A drawing of 200 x 100 whose left half is orange, with `body` after it.
std::string drawing(const std::string& body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
         R"(width="200" height="100"><rect width="100" height="100" fill="#E6A959"/>)" +
         body + "</svg>";
}

std::string kept(const std::string& xml) {
  const std::optional<QByteArray> svg = selfContainedSvg(xml);
  EXPECT_TRUE(svg);
  return svg ? svg->toStdString() : std::string();
}

bool holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

struct Picture {
  const char* name;
  std::string (*target)();
  bool kept;

  friend void PrintTo(const Picture& picture, std::ostream* output) { *output << picture.name; }
};

class SelfContainedSvgTest : public ::testing::TestWithParam<Picture> {};

TEST_P(SelfContainedSvgTest, keepsOnlyThePicturesTheDrawingCarriesWithinItsBudget) {
  const std::string svg = kept(drawing(pictureNaming(GetParam().target())));
  EXPECT_TRUE(holds(svg, "<rect")) << svg;
  EXPECT_EQ(holds(svg, "<image"), GetParam().kept) << svg;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SelfContainedSvgTest,
    ::testing::Values(
        Picture{"fileByPath", [] { return std::string("/tmp/poster.png"); }, false},
        Picture{"fileByRelativePath", [] { return std::string("poster.png"); }, false},
        Picture{"fileByAddress", [] { return std::string("file:///tmp/poster.png"); }, false},
        Picture{"webAddress", [] { return std::string("https://example.com/poster.png"); }, false},
        Picture{"carriedPng", [] { return dataAddress("image/png", png({16, 16}, kOrange)); },
                true},
        Picture{"carriedPngBeyondTheBudget",
                [] { return dataAddress("image/png", pngDeclaring({6000, 6000})); }, false},
        Picture{"carriedDrawing",
                [] { return dataAddress("image/svg+xml", QByteArray::fromStdString(drawing(""))); },
                false},
        Picture{"carriedWithoutBase64", [] { return std::string("data:image/png,abc"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfContainedSvg, carriedPicturesShareOneBudgetInDocumentOrder) {
  const std::string carried = pictureNaming(dataAddress("image/png", pngDeclaring({4000, 4000})));
  const std::string svg = kept(drawing(carried + carried + carried));
  // 16 million pixels each, of 24 million.
  EXPECT_EQ(svg.find("<image"), svg.rfind("<image")) << svg;
  EXPECT_TRUE(holds(svg, "<image")) << svg;
}

TEST(SelfContainedSvg, keepsWhatItHoldsAndLeavesOutWhatItWouldRead) {
  const std::string svg = kept(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE svg [ <!ENTITY harbour \"Harbour\"> ]>\n"
      "<?xml-stylesheet type=\"text/css\" href=\"/tmp/harbour.css\"?>\n" +
      drawing(R"(<style><![CDATA[ rect { stroke: black } ]]></style>)"
              R"(<a xlink:href="https://example.com"><text y="50">&harbour; &amp; quay</text></a>)"
              R"(<use xlink:href="#mark"/><use xlink:href="chart.svg#mark"/>)"));
  EXPECT_FALSE(holds(svg, "harbour.css")) << svg;
  EXPECT_FALSE(holds(svg, "chart.svg")) << svg;
  EXPECT_TRUE(holds(svg, "<use xlink:href=\"#mark\"/>")) << svg;
  EXPECT_TRUE(holds(svg, "Harbour &amp; quay")) << svg;
  EXPECT_TRUE(holds(svg, "<![CDATA[ rect { stroke: black } ]]>")) << svg;
  EXPECT_TRUE(holds(svg, "<a xlink:href=\"https://example.com\">")) << svg;
}

TEST(SelfContainedSvg, aDocumentThatIsNotWellFormedGivesNothing) {
  EXPECT_FALSE(selfContainedSvg("<svg><rect></svg>"));
}

DocumentReaders::Options readerOptions() {
  return {.program = fs::path(MIVORA_DOCUMENT_READER_PATH),
          .launcher = std::make_shared<PipeWorkerLauncher>()};
}

QImage imageOf(const PdfPageImage& drawn) {
  return QImage(reinterpret_cast<const uchar*>(drawn.pixels.data()), drawn.width, drawn.height,
                drawn.bytesPerRow,
                drawn.format == PdfPageImage::Format::argb32 ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32)
      .copy();
}

std::string gzipped(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Whether a process waits to read the FIFO: a writer opening it without waiting finds a reader
// only then (and the reader then reads its end and goes on).
bool someoneWaitsToRead(const fs::path& fifo) {
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return false;
  close(writer);
  return true;
}

TEST(SvgThroughTheReader, drawsWhatItHoldsAndOpensNoFileItNames) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path fifo = folder / "never-written";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path red = folder / "red.png";
  indexertest::writeFile(red, png({100, 100}, 0xFFFF0000).toStdString());
  const fs::path svg = folder / "buoy-plan.svg";
  indexertest::writeFile(svg, drawing(pictureNaming(fifo.string()) + pictureNaming(red.string())));
  DocumentReaders readers(readerOptions());

  std::future<ReaderPicture> drawing =
      std::async(std::launch::async, [&] { return pictureInReader(readers, svg, 400); });
  if (drawing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the drawing still waits after 20 s";
    // Lets a reader waiting on the FIFO read its end, so the drawing ends.
    someoneWaitsToRead(fifo);
  }
  const ReaderPicture drawn = drawing.get();
  EXPECT_FALSE(someoneWaitsToRead(fifo)) << "a reader waits on the FIFO";

  ASSERT_EQ(drawn.outcome, ReaderPicture::Outcome::drawn);
  const QImage image = imageOf(drawn.image);
  ASSERT_EQ(image.size(), QSize(200, 100));
  EXPECT_EQ(image.pixel(50, 50), kOrange);
  EXPECT_EQ(qAlpha(image.pixel(150, 50)), 0) << std::hex << image.pixel(150, 50);
}

TEST(SvgThroughTheReader, drawsTextCarriedPicturesAndCompressedDrawings) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const std::string withText =
      drawing(R"(<text x="110" y="60" font-size="40" fill="#000000">Quay</text>)");
  const std::string carrying =
      drawing(pictureNaming(dataAddress("image/png", png({16, 16}, 0xFF0000FF))));
  indexertest::writeFile(folder / "quay-sign.svg", withText);
  indexertest::writeFile(folder / "quay-sign.svgz", gzipped(withText));
  indexertest::writeFile(folder / "harbour-crest.svg", carrying);
  DocumentReaders readers(readerOptions());

  for (const char* name : {"quay-sign.svg", "quay-sign.svgz"}) {
    SCOPED_TRACE(name);
    const ReaderPicture drawn = pictureInReader(readers, folder / name, 400);
    ASSERT_EQ(drawn.outcome, ReaderPicture::Outcome::drawn);
    const QImage image = imageOf(drawn.image);
    EXPECT_EQ(image.pixel(50, 50), kOrange);
    int dark = 0;
    for (int x = 100; x < 200; ++x) {
      for (int y = 0; y < 100; ++y) dark += qAlpha(image.pixel(x, y)) > 0x80 ? 1 : 0;
    }
    EXPECT_GT(dark, 50) << "the text was not drawn";
  }
  const ReaderPicture carried = pictureInReader(readers, folder / "harbour-crest.svg", 400);
  ASSERT_EQ(carried.outcome, ReaderPicture::Outcome::drawn);
  EXPECT_EQ(imageOf(carried.image).pixel(150, 50), 0xFF0000FF);
  EXPECT_EQ(readers.documentsFailed(), 0);
}

}  // namespace
}  // namespace mivora
