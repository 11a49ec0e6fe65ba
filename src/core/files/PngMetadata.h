#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// What a PNG file says about itself without decoding its pixels: its size and its plain
// text chunks. Pure; any thread.
struct PngMetadata {
  int width = 0;  // in pixels
  int height = 0;
  // The tEXt chunks, keyword to text, as stored (Latin-1); the first chunk of a keyword wins.
  std::map<std::string, std::string, std::less<>> texts;

  // Nothing when the bytes do not start with the PNG signature and a header chunk, or a chunk
  // runs past the end. Checksums are not verified: the pixels are decoded by whoever shows
  // them.
  static std::optional<PngMetadata> read(std::string_view bytes);
};

}  // namespace mivora
