#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

// A small picture of a file for the preview pane, already decoded away from the main thread,
// so that showing it only wraps its pixels: 32-bit premultiplied ARGB words (0xAARRGGBB in
// the machine's byte order), row after row without padding.
struct ThumbnailImage {
  std::vector<std::uint32_t> pixels;  // width × height words
  int width = 0;                      // in pixels
  int height = 0;

  friend bool operator==(const ThumbnailImage&, const ThumbnailImage&) = default;
};

// A thumbnail as the desktop's cache keeps it, still encoded: it is decoded by the thumbnail
// maker, within the maker's budget, never where it is shown.
struct EncodedThumbnail {
  std::string png;  // the PNG file's bytes
  int width = 0;    // as the PNG's header declares, in pixels
  int height = 0;

  friend bool operator==(const EncodedThumbnail&, const EncodedThumbnail&) = default;
};

}  // namespace mivora
