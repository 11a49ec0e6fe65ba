#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct heif_context;
struct heif_image;

namespace mivora {

// The primary image of a HEIF/HEIC (or AVIF) file, decoded to 8-bit interleaved RGB.
class HeifImage {
 public:
  // Nothing when the bytes hold no decodable image or it has more than `maxPixels` pixels.
  // The bytes must outlive the image.
  static std::unique_ptr<HeifImage> decode(std::string_view bytes, std::size_t maxPixels);
  ~HeifImage();
  HeifImage(const HeifImage&) = delete;
  HeifImage& operator=(const HeifImage&) = delete;

  const std::uint8_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerLine() const { return bytesPerLine_; }
  static constexpr int kBytesPerPixel = 3;

  // Whether the bytes begin like a HEIF file (an "ftyp" box naming a HEIF brand).
  static bool isHeif(std::string_view bytes);
  // Whether the bytes begin like an AVIF file (an "ftyp" box naming an AVIF brand): the same
  // container around AV1 pictures, which libheif decodes as well.
  static bool isAvif(std::string_view bytes);

 private:
  HeifImage() = default;

  heif_context* context_ = nullptr;
  const heif_image* image_ = nullptr;
  const std::uint8_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bytesPerLine_ = 0;
};

}  // namespace mivora
