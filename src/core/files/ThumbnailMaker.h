#pragma once

#include <filesystem>
#include <optional>

#include "core/files/ThumbnailImage.h"

namespace mivora {

// Draws a thumbnail of a file that the desktop's thumbnail cache does not hold, and decodes
// the ones it holds. Decoding images and rendering document pages needs the user interface's
// image libraries, so the application gives the program the real maker; without it the null
// maker draws and decodes nothing.
class ThumbnailMaker {
 public:
  virtual ~ThumbnailMaker() = default;

  // Any thread; may take a while. A picture of the file that fits in a square of `pixelSide`
  // pixels; nothing when the maker cannot draw this kind of file or reading it fails.
  virtual std::optional<ThumbnailImage> thumbnail(const std::filesystem::path& file,
                                                  int pixelSide) = 0;

  // Any thread. A thumbnail of the desktop's cache decoded to fit in a square of `pixelSide`
  // pixels; nothing when the maker cannot decode it, or not within its budget.
  virtual std::optional<ThumbnailImage> decoded(const EncodedThumbnail& cached,
                                                int pixelSide) = 0;
};

}  // namespace mivora
