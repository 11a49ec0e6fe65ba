#include <algorithm>
#include <cmath>

#include "core/files/PreviewService.h"
#include "core/files/ThumbnailCache.h"
#include "core/files/ThumbnailMaker.h"
#include "platform/FileEnumerator.h"

namespace mivora::PreviewService {
namespace {

// Beyond the largest thumbnails the desktop keeps; a larger request is drawn at this size.
constexpr int kMaxPixelSide = 1024;

}  // namespace

std::optional<ThumbnailImage> thumbnail(const Services& services, const Url& file,
                                        double sidePoints, double scale) {
  if (!file.isFileUrl() || !(sidePoints > 0) || !(scale > 0)) return std::nullopt;
  const int pixelSide =
      static_cast<int>(std::min<double>(std::ceil(sidePoints * scale), kMaxPixelSide));
  const std::string path = file.filePath();
  const std::optional<FileValues> values = services.files->values(path);
  if (!values) return std::nullopt;
  if (values->modified) {
    if (auto cached = ThumbnailCache::cached(path, *values->modified, pixelSide)) return cached;
  }
  return services.thumbnails()->thumbnail(path, pixelSide);
}

}  // namespace mivora::PreviewService
