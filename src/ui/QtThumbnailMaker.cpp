#include "ui/QtThumbnailMaker.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>

namespace mivora {
namespace {

constexpr int kMaxPixelSide = 4096;
constexpr double kPointsPerInch = 72;
// Pages larger than this (in points, about 14 metres) are not worth a thumbnail.
constexpr double kMaxPagePoints = 40000;

// Damaged documents make poppler report every oddity on standard error; thumbnails are drawn
// for whatever the user selects, so those messages are dropped.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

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

QImage fromPoppler(const poppler::image& rendered) {
  const auto format = rendered.format() == poppler::image::format_argb32  ? QImage::Format_ARGB32
                      : rendered.format() == poppler::image::format_rgb24 ? QImage::Format_RGB32
                      : rendered.format() == poppler::image::format_bgr24 ? QImage::Format_BGR888
                      : rendered.format() == poppler::image::format_gray8
                          ? QImage::Format_Grayscale8
                          : QImage::Format_Invalid;
  if (format == QImage::Format_Invalid) return {};
  // The rendered bytes belong to `rendered`; the copy owns its own.
  return QImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(),
                rendered.height(), rendered.bytes_per_row(), format)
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
  silencePoppler();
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
  QImage image = fromPoppler(rendered);
  if (image.isNull()) return std::nullopt;
  if (image.width() > pixelSide || image.height() > pixelSide) {
    image = image.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace mivora
