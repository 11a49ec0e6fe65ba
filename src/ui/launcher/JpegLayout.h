#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivora {

// How a JPEG is coded, as its headers say before any of its picture is decoded: whether a
// decoder can decode it row by row (a sequential picture whose first scan holds every
// component), keeping a few rows at a time, or must keep every coefficient of the whole picture
// until its last scan (a progressive picture, or one sent a component at a time).
struct JpegLayout {
  enum class Coding { sequential, progressive, other };

  Coding coding = Coding::other;
  int width = 0;
  int height = 0;  // 0 when the picture tells its height only at its end
  int components = 0;
  int componentsInFirstScan = 0;

  // Whether decoding keeps only a few rows of the picture at a time.
  bool decodesRowByRow() const {
    return coding == Coding::sequential && height > 0 && components > 0 &&
           componentsInFirstScan == components;
  }

  // The layout told by the headers at the start of a JPEG file, up to its first scan; nothing
  // when `head` does not start like a JPEG or ends before its first scan. Linear in `head`.
  static std::optional<JpegLayout> of(std::string_view head);
};

}  // namespace mivora
