#pragma once

#include <QImage>

#include <filesystem>
#include <optional>

#include "core/files/ThumbnailMaker.h"

namespace mivora {

// Thumbnails of pictures (every format Qt's image readers know, turned upright as their
// orientation tag says) and of PDF documents (their first page). Only QImage is used, so any
// thread may ask.
class QtThumbnailMaker final : public ThumbnailMaker {
 public:
  std::optional<ThumbnailImage> thumbnail(const std::filesystem::path& file,
                                          int pixelSide) override;

  // The picture decoded and fitted into the square (never enlarged), or nothing.
  static std::optional<QImage> pictureThumbnail(const std::filesystem::path& file, int pixelSide);
  // The first page rendered to fit the square, or nothing.
  static std::optional<QImage> pdfThumbnail(const std::filesystem::path& file, int pixelSide);
};

}  // namespace mivora
