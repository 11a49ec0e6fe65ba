#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QSize>

namespace mivora {

// Reduces a picture to a smaller size while its rows are decoded, one row at a time, so that
// only a row of sums is kept beside the reduced picture: each pixel of the reduced picture is
// the mean of the block of pixels it covers (the source's columns and rows shared out as
// evenly as whole pixels allow). Rows of 8-bit samples: grey, grey and alpha, RGB or RGBA.
class PictureReducer {
 public:
  enum class Alpha {
    none,           // the rows hold no alpha sample (grey or RGB)
    straight,       // colours are not multiplied by their alpha (PNG, TIFF's unassociated)
    premultiplied,  // colours are already multiplied by their alpha
  };

  // `channels` is 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA); `target` no larger than
  // `source` either way. `isNull` tells when the reduced picture could not be allocated.
  PictureReducer(QSize source, QSize target, int channels, Alpha alpha);

  bool isNull() const { return image_.isNull(); }
  // The next of the source's rows, from the top: `source.width()` pixels of `channels` bytes.
  // Rows past the source's height are ignored.
  void addRow(const std::uint8_t* samples);
  // The reduced picture once every row was added (RGB32 without alpha, else premultiplied
  // ARGB32); rows never added stay black.
  QImage take();

 private:
  template <int kChannels>
  void accumulate(const std::uint8_t* samples);
  void emitRow();

  QSize source_;
  QSize target_;
  int channels_;
  Alpha alpha_;
  std::vector<int> columnBlock_;              // the reduced column of each source column
  std::vector<std::uint32_t> blockColumns_;   // source columns per reduced column
  std::vector<std::uint64_t> sums_;           // red, green, blue, alpha per reduced column
  int sourceRow_ = 0;
  int targetRow_ = 0;    // the reduced row being summed
  int rowsSummed_ = 0;   // its source rows summed so far
  QImage image_;
};

}  // namespace mivora
