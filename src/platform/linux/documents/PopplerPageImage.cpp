#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/splash/SplashBitmap.h>

#include <algorithm>
#include <memory>

#include "platform/linux/documents/PopplerPageImage.h"
#include "platform/linux/documents/BoundedSplashOutputDev.h"
#include "platform/linux/documents/PdfDrawBudget.h"
#include "platform/linux/documents/PdfStreamBudget.h"
#include "platform/linux/documents/PopplerGlobals.h"

namespace mivora {
namespace {

constexpr double kPointsPerInch = 72;
// Pages larger than this (in points, about 14 metres) are not worth a thumbnail.
constexpr double kMaxPagePoints = 40000;
constexpr int kBytesPerPixel = 4;

// Splash's XBGR8 pixels are blue, green, red and a byte to spare in memory: 32-bit RGB once
// the spare byte is opaque.
void makeOpaque(PdfPageImage& image) {
  for (int row = 0; row < image.height; ++row) {
    char* pixel = image.pixels.data() + static_cast<std::size_t>(row) * image.bytesPerRow;
    for (int column = 0; column < image.width; ++column, pixel += kBytesPerPixel) {
      pixel[3] = static_cast<char>(0xFF);
    }
  }
}

}  // namespace

// The page is measured first (`PdfStreamBudget`) and drawn within a budget (`PdfDrawBudget`):
// drawing reads a page's content, forms and fonts as far as they go, and a small file can
// inflate to gigabytes.
std::optional<PdfPageImage> drawFirstPdfPage(const std::filesystem::path& file, int pixelSide) {
  preparePoppler();
  PDFDoc document(std::make_unique<GooString>(file.string()));
  if (!document.isOk() || document.getNumPages() < 1) return std::nullopt;
  Page* page = document.getPage(1);
  if (!page) return std::nullopt;
  const PDFRectangle* crop = page->getCropBox();
  const double longestPoints = std::max(crop->x2 - crop->x1, crop->y2 - crop->y1);
  if (!(longestPoints > 0) || longestPoints > kMaxPagePoints) return std::nullopt;
  PdfStreamBudget streams(document.getXRef());
  if (!streams.pageBytes(*page)) return std::nullopt;

  const double dotsPerInch = pixelSide * kPointsPerInch / longestPoints;
  SplashColor paper = {0xFF, 0xFF, 0xFF, 0xFF};
  PdfDrawBudget drawing(streams);
  BoundedSplashOutputDev painter(splashModeXBGR8, paper, drawing);
  painter.setFontAntialias(true);
  painter.setVectorAntialias(true);
  painter.startDoc(&document);
  document.displayPageSlice(&painter, 1, dotsPerInch, dotsPerInch, /*rotate=*/0,
                            /*useMediaBox=*/false, /*crop=*/true, /*printing=*/false, -1, -1, -1,
                            -1, &PdfDrawBudget::stopsDrawing, &drawing);
  SplashBitmap* bitmap = painter.getBitmap();
  if (!bitmap || bitmap->getWidth() < 1 || bitmap->getHeight() < 1) return std::nullopt;
  PdfPageImage image{.width = bitmap->getWidth(),
                     .height = bitmap->getHeight(),
                     .bytesPerRow = bitmap->getRowSize(),
                     .format = PdfPageImage::Format::rgb32};
  image.pixels.assign(reinterpret_cast<const char*>(bitmap->getDataPtr()),
                      static_cast<std::size_t>(image.bytesPerRow) * image.height);
  makeOpaque(image);
  return image;
}

}  // namespace mivora
