#include "platform/linux/documents/TiffPictureImage.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/documents/PictureReducer.h"

namespace mivora {
namespace {

// libtiff's RGBA pixels are 32-bit words whose lowest byte is red: bytes R, G, B, A in memory.
static_assert(std::endian::native == std::endian::little);

// About what one band of RGBA rows takes; a band is at least one strip or tile high.
constexpr std::uint64_t kBandBytes = std::uint64_t{4} << 20;
// A strip or row of tiles taller than this is not read by bands (libtiff decodes a strip from
// its start up to the rows asked, keeping them all).
constexpr std::uint64_t kMaxStripBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxPixels = 1'000'000'000;

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's RGBA reading of one picture, ended when this goes.
class RgbaReading {
 public:
  explicit RgbaReading(TIFF* tiff) {
    char message[1024] = {};
    began_ = TIFFRGBAImageOK(tiff, message) != 0 &&
             TIFFRGBAImageBegin(&image_, tiff, /*stoponerr=*/1, message) != 0;
  }
  ~RgbaReading() {
    if (began_) TIFFRGBAImageEnd(&image_);
  }
  RgbaReading(const RgbaReading&) = delete;
  RgbaReading& operator=(const RgbaReading&) = delete;

  bool began() const { return began_; }
  TIFFRGBAImage& image() { return image_; }

 private:
  TIFFRGBAImage image_{};
  bool began_ = false;
};

// How many rows each strip or row of tiles holds.
std::uint32_t rowsPerPiece(TIFF* tiff, std::uint32_t height) {
  std::uint32_t rows = height;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  return std::clamp<std::uint32_t>(rows, 1, height);
}

}  // namespace

ScaledPicture decodeTiffScaled(const std::filesystem::path& file, int pixelSide) {
  OwnedFd fd = openPictureFile(file);
  if (!fd) return ScaledPicture::failed();
  // Read, never mapped: a mapped file would take the reader's address space.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpen(fd.get(), file.c_str(), "rm"));
  if (!tiff) return ScaledPicture::failed();
  static_cast<void>(fd.release());  // closed with the TIFF now
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return ScaledPicture::failed();
  }
  if (width <= static_cast<std::uint32_t>(pixelSide) &&
      height <= static_cast<std::uint32_t>(pixelSide)) {
    return ScaledPicture::declined();
  }
  if (std::uint64_t{width} * height > kMaxPixels) return ScaledPicture::failed();
  const std::uint64_t rowBytes = std::uint64_t{width} * 4;
  const std::uint32_t pieceRows = rowsPerPiece(tiff.get(), height);
  if (pieceRows * rowBytes > kMaxStripBytes) return ScaledPicture::declined();
  RgbaReading reading(tiff.get());
  if (!reading.began()) return ScaledPicture::declined();
  TIFFRGBAImage& image = reading.image();
  // Rows as they are stored, top first; the picture is turned upright once reduced.
  const int orientation = image.orientation;
  image.req_orientation = image.orientation;
  const auto bandRows = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, kBandBytes / (pieceRows * rowBytes)) * pieceRows);
  const QSize declared(static_cast<int>(width), static_cast<int>(height));
  PictureReducer reducer(declared, fittedSize(declared, pixelSide), 4,
                         image.alpha != 0 ? PictureReducer::Alpha::premultiplied
                                          : PictureReducer::Alpha::none);
  if (reducer.isNull()) return ScaledPicture::failed();
  std::vector<std::uint32_t> band(static_cast<std::size_t>(bandRows) * width);
  for (std::uint32_t top = 0; top < height; top += bandRows) {
    const std::uint32_t rows = std::min(bandRows, height - top);
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, band.data(), width, rows)) return ScaledPicture::failed();
    for (std::uint32_t row = 0; row < rows; ++row) {
      reducer.addRow(reinterpret_cast<const std::uint8_t*>(band.data() +
                                                           std::size_t{row} * width));
    }
  }
  return {ScaledPicture::Outcome::decoded, uprightByOrientationTag(reducer.take(), orientation)};
}

}  // namespace mivora
