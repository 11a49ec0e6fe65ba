#pragma once

#include <filesystem>
#include <optional>

#include "core/files/ThumbnailImage.h"

namespace mivora {

// Draws a thumbnail of a file that the desktop's thumbnail cache does not hold. Decoding
// images and rendering document pages needs the user interface's image libraries, so the
// application gives the program the real maker; without it the null maker draws nothing.
class ThumbnailMaker {
 public:
  virtual ~ThumbnailMaker() = default;

  // Any thread; may take a while. A picture of the file that fits in a square of `pixelSide`
  // pixels; nothing when the maker cannot draw this kind of file or reading it fails.
  virtual std::optional<ThumbnailImage> thumbnail(const std::filesystem::path& file,
                                                  int pixelSide) = 0;
};

}  // namespace mivora
