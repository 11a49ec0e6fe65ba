#pragma once

#include <cstddef>

#include "platform/TextRecognition.h"

namespace mivora {

// Tesseract 5 with the English model; each recognised text line is one result. HEIC images
// are decoded by libheif, every other format by leptonica, from bytes the safe reader read.
class TesseractTextRecognition final : public TextRecognition {
 public:
  static constexpr std::size_t kMaxImageBytes = 64 * 1024 * 1024;
  // Decoding a small file can still ask for gigabytes; larger images are not decoded.
  static constexpr std::size_t kMaxImagePixels = 50'000'000;

  std::unique_ptr<Engine> start() override;
};

}  // namespace mivora
