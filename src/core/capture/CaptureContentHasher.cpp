#include "core/capture/CaptureContentHasher.h"

namespace mivora {
namespace {

// Rec. 709 luma weights in 1/1024ths, applied to the stored values as they are.
std::uint8_t grey(const std::uint8_t* rgba) {
  return static_cast<std::uint8_t>((218u * rgba[0] + 732u * rgba[1] + 74u * rgba[2]) >> 10);
}

}  // namespace

std::uint64_t CaptureContentHasher::fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::vector<std::uint8_t> CaptureContentHasher::greyThumbnail(const RgbaImage& image, int size) {
  if (image.isEmpty() || size <= 0) return {};
  std::vector<std::uint8_t> thumbnail;
  thumbnail.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int row = 0; row < size; ++row) {
    const int y = static_cast<int>((2LL * row + 1) * image.height / (2LL * size));
    for (int column = 0; column < size; ++column) {
      const int x = static_cast<int>((2LL * column + 1) * image.width / (2LL * size));
      thumbnail.push_back(grey(image.pixel(x, y)));
    }
  }
  return thumbnail;
}

std::uint64_t CaptureContentHasher::hash(const RgbaImage& image, int size) {
  const std::vector<std::uint8_t> thumbnail = greyThumbnail(image, size);
  if (thumbnail.empty()) return 0;
  return fnv1a(thumbnail);
}

}  // namespace mivora
