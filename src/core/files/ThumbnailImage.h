#pragma once

#include <string>

namespace mivora {

// A small picture of a file for the preview pane, kept encoded: the pane decodes it.
struct ThumbnailImage {
  std::string png;  // the encoded PNG bytes
  int width = 0;    // in pixels
  int height = 0;

  friend bool operator==(const ThumbnailImage&, const ThumbnailImage&) = default;
};

}  // namespace mivora
