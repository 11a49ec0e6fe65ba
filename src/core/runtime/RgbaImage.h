#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mivora {

// A picture in memory: rows top to bottom, four bytes per pixel (red, green, blue, alpha), no
// padding between rows.
struct RgbaImage {
  static constexpr std::size_t kBytesPerPixel = 4;

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes

  // An image of the size, every pixel opaque black.
  static RgbaImage filled(int width, int height) {
    RgbaImage image{width, height, {}};
    if (width > 0 && height > 0) {
      image.pixels.assign(image.byteCount(), 0);
      for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += kBytesPerPixel)
        image.pixels[alpha] = 255;
    }
    return image;
  }

  bool isEmpty() const { return width <= 0 || height <= 0 || pixels.size() < byteCount(); }
  std::size_t bytesPerRow() const { return static_cast<std::size_t>(width) * kBytesPerPixel; }
  std::size_t byteCount() const {
    return width <= 0 || height <= 0 ? 0 : bytesPerRow() * static_cast<std::size_t>(height);
  }
  const std::uint8_t* pixel(int x, int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow() +
           static_cast<std::size_t>(x) * kBytesPerPixel;
  }
  std::uint8_t* pixel(int x, int y) {
    return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow() +
           static_cast<std::size_t>(x) * kBytesPerPixel;
  }

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace mivora
