#pragma once

#include <QImage>

#include <filesystem>
#include <optional>

#include "core/files/ThumbnailMaker.h"

namespace mivora {

// Thumbnails of pictures (every format Qt's image readers know, turned upright as their
// orientation tag says, within the pixel budget of BoundedPictureReader) and of PDF documents
// (their first page), and the desktop cache's thumbnails decoded within the same budget. Only
// QImage is used, so any thread may ask; the main thread never should, as a drawing may take
// seconds.
class QtThumbnailMaker final : public ThumbnailMaker {
 public:
  QtThumbnailMaker();

  std::optional<ThumbnailImage> thumbnail(const std::filesystem::path& file,
                                          int pixelSide) override;
  std::optional<ThumbnailImage> decoded(const EncodedThumbnail& cached, int pixelSide) override;

  // The image's pixels as the preview pane takes them.
  static ThumbnailImage thumbnailImage(const QImage& image);
  // The pane's image of a thumbnail: its pixels wrapped, nothing decoded.
  static QImage image(const ThumbnailImage& thumbnail);

  // The picture decoded within the budget and fitted into the square (never enlarged), or
  // nothing.
  static std::optional<QImage> pictureThumbnail(const std::filesystem::path& file, int pixelSide);
  // The first page rendered to fit the square, or nothing.
  static std::optional<QImage> pdfThumbnail(const std::filesystem::path& file, int pixelSide);
};

}  // namespace mivora
