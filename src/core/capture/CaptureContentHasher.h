#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/runtime/RgbaImage.h"

namespace mivora {

// A cheap fingerprint of a window's picture, to tell whether it changed since the last look.
class CaptureContentHasher {
 public:
  // On-screen text capture hashes a 24 × 24 thumbnail: 576 bytes.
  static constexpr int kThumbnailSide = 24;

  // The 64-bit FNV-1a hash of a grey thumbnail of size × size pixels, the image stretched to
  // fill it (nearest pixel, aspect ratio not kept), one byte per pixel, row after row. 0 for
  // an empty image or a side that is not positive.
  static std::uint64_t hash(const RgbaImage& image, int size = kThumbnailSide);

  // 64-bit FNV-1a: offset basis 0xcbf29ce484222325, each byte xor-ed in, then multiplied by
  // the prime 0x100000001b3.
  static std::uint64_t fnv1a(std::span<const std::uint8_t> bytes);

  // The grey thumbnail the hash covers; empty for an empty image or a side that is not positive.
  static std::vector<std::uint8_t> greyThumbnail(const RgbaImage& image, int size);
};

}  // namespace mivora
