#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>

#include "platform/PdfPageImage.h"
#include "platform/linux/PdfStreamBudget.h"
#include "platform/linux/PopplerGlobals.h"

namespace mivora {
namespace {

constexpr double kPointsPerInch = 72;
// Pages larger than this (in points, about 14 metres) are not worth a thumbnail.
constexpr double kMaxPagePoints = 40000;

// Whether the first page's content, forms and fonts inflate to no more than a page may: drawing
// reads them as far as they go, and a small file can inflate to gigabytes.
bool firstPageWithinBound(const std::filesystem::path& file) {
  PDFDoc document(std::make_unique<GooString>(file.string()));
  if (!document.isOk() || document.getNumPages() < 1) return false;
  Page* page = document.getPage(1);
  return page && PdfStreamBudget(document.getXRef()).pageBytes(*page).has_value();
}

std::optional<PdfPageImage::Format> formatOf(const poppler::image& rendered) {
  switch (rendered.format()) {
    case poppler::image::format_argb32:
      return PdfPageImage::Format::argb32;
    case poppler::image::format_rgb24:
      return PdfPageImage::Format::rgb32;
    case poppler::image::format_bgr24:
      return PdfPageImage::Format::bgr24;
    case poppler::image::format_gray8:
      return PdfPageImage::Format::gray8;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<PdfPageImage> firstPdfPageImage(const std::filesystem::path& file, int pixelSide) {
  preparePoppler();
  if (!firstPageWithinBound(file)) return std::nullopt;
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_file(file.string()));
  if (!document || document->is_locked() || document->pages() < 1) return std::nullopt;
  const std::unique_ptr<poppler::page> page(document->create_page(0));
  if (!page) return std::nullopt;
  const poppler::rectf bounds = page->page_rect();
  const double longestPoints = std::max(bounds.width(), bounds.height());
  if (!(longestPoints > 0) || longestPoints > kMaxPagePoints) return std::nullopt;

  const double dotsPerInch = pixelSide * kPointsPerInch / longestPoints;
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const poppler::image rendered = renderer.render_page(page.get(), dotsPerInch, dotsPerInch);
  if (!rendered.is_valid()) return std::nullopt;
  const auto format = formatOf(rendered);
  if (!format) return std::nullopt;
  PdfPageImage image{.width = rendered.width(),
                     .height = rendered.height(),
                     .bytesPerRow = rendered.bytes_per_row(),
                     .format = *format};
  image.pixels.assign(rendered.const_data(),
                      static_cast<std::size_t>(image.bytesPerRow) * image.height);
  return image;
}

}  // namespace mivora
