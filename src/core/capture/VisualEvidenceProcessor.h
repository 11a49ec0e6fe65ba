#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/runtime/RgbaImage.h"

namespace mivora {

// What on-screen text capture derives from a screenshot: the image scaled down for
// recognition, and the term normalisation that the activity history applies to a frame's text.
class VisualEvidenceProcessor {
 public:
  // At most this many terms come out of one normalisation.
  static constexpr std::size_t kMaximumTerms = 768;
  // A term keeps at most this many user-perceived characters.
  static constexpr std::size_t kMaximumTermLength = 96;

  // The search terms of the texts, in order of first appearance: each text folded (case and
  // diacritics) and lower-cased, cut into runs of letters and numbers, each run cut to 96
  // characters; one-character runs and repeats are dropped. Stops at 768 terms.
  // "Café-Menü 2024" and "a café" give cafe, menu, 2024.
  static std::vector<std::string> normalizedTerms(const std::vector<std::string>& texts);

  // On-screen text capture recognises screenshots no longer than this on either side.
  static constexpr int kRecognitionDimension = 1280;

  // The image scaled down (each new pixel the average of the pixels it covers) so that its
  // longer side is the given one: width and height multiplied by the scale, whole parts, at
  // least 1. The image itself when it is not larger, or the side given is not positive.
  // 2560 × 1600 to 1280 gives 1280 × 800.
  static RgbaImage downscaled(const RgbaImage& image, int maximumDimension);
};

}  // namespace mivora
