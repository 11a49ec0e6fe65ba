#include <algorithm>
#include <cmath>

#include "core/files/PreviewService.h"
#include "core/files/ThumbnailCache.h"
#include "core/files/ThumbnailMaker.h"
#include "platform/FileEnumerator.h"
#include "platform/StorageJudge.h"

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
  if (StorageJudge::shared()->waits(path)) return std::nullopt;  // not looked at while it waits
  const std::optional<FileValues> values = services.files->values(path);
  if (!values) return std::nullopt;
  const std::shared_ptr<ThumbnailMaker> maker = services.thumbnails();
  if (values->modified) {
    if (auto cached = ThumbnailCache::cached(path, *values->modified, pixelSide)) {
      // A cache entry that cannot be decoded leaves the file to be drawn from itself.
      if (auto decoded = maker->decoded(*cached, pixelSide)) return decoded;
    }
  }
  return maker->thumbnail(path, pixelSide);
}

}  // namespace mivora::PreviewService
