#include "platform/linux/documents/PngPictureImage.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/linux/documents/PictureReducer.h"

namespace mivora {
namespace {

// Adam7's last pass: every second row (the odd ones), whole.
constexpr int kLastInterlacePass = 6;
// The most pixels a PNG may declare: a side of libpng's own limit is far past any scan.
constexpr std::uint64_t kMaxPixels = 1'000'000'000;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng's read, with its state freed when this goes.
class PngRead {
 public:
  PngRead() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngRead() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;

  bool isNull() const { return !png_ || !info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// What libpng's calls below may jump out of (its errors end in longjmp): plain values only, so
// that the jump skips no destructor.
struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int interlace = PNG_INTERLACE_NONE;
  int channels = 0;
  bool alpha = false;
};

bool readHeader(png_structp png, png_infop info, Header& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.interlace = png_get_interlace_type(png, info);
  return true;
}

// Asks for rows of 8-bit samples: a palette expanded to RGB, transparency to an alpha sample,
// 16-bit samples scaled down, grey below 8 bits widened.
bool prepareRows(png_structp png, png_infop info, Header& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_scale_16(png);
  png_read_update_info(png, info);
  header.channels = png_get_channels(png, info);
  header.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  return png_get_bit_depth(png, info) == 8 && header.channels >= 1 && header.channels <= 4;
}

// Reads every row of the image (each pass's rows when it is interlaced, libpng leaving them
// apart) into `row`, handing the whole rows of the last pass, or every row, to `reducer`.
bool readRows(png_structp png, const Header& header, png_bytep row, PictureReducer& reducer) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool interlaced = header.interlace == PNG_INTERLACE_ADAM7;
  const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (interlaced && (PNG_PASS_COLS(header.width, pass) == 0 ||
                       PNG_PASS_ROWS(header.height, pass) == 0)) {
      continue;  // libpng skips an empty pass
    }
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(header.height, pass) : header.height;
    for (png_uint_32 at = 0; at < rows; ++at) {
      png_read_row(png, row, nullptr);
      if (!interlaced || pass == kLastInterlacePass) reducer.addRow(row);
    }
  }
  return true;
}

}  // namespace

ScaledPicture decodePngScaled(const std::filesystem::path& file, int pixelSide) {
  OwnedFd fd = openPictureFile(file);
  if (!fd) return ScaledPicture::failed();
  const std::unique_ptr<std::FILE, FileCloser> stream(::fdopen(fd.get(), "rb"));
  if (!stream) return ScaledPicture::failed();
  static_cast<void>(fd.release());  // the stream closes it now
  PngRead read;
  if (read.isNull()) return ScaledPicture::failed();
  png_init_io(read.png(), stream.get());
  Header header;
  if (!readHeader(read.png(), read.info(), header)) return ScaledPicture::failed();
  const QSize declared(static_cast<int>(header.width), static_cast<int>(header.height));
  if (declared.width() <= pixelSide && declared.height() <= pixelSide) {
    return ScaledPicture::declined();
  }
  if (std::uint64_t{header.width} * header.height > kMaxPixels) return ScaledPicture::failed();
  if (!prepareRows(read.png(), read.info(), header)) return ScaledPicture::failed();
  // An interlaced picture is reduced from its odd rows: half as many.
  const QSize rows = header.interlace == PNG_INTERLACE_ADAM7
                         ? QSize(declared.width(), declared.height() / 2)
                         : declared;
  const QSize target = fittedSize(declared, pixelSide);
  if (rows.height() < target.height()) return ScaledPicture::declined();
  PictureReducer reducer(rows, target, header.channels,
                         header.alpha ? PictureReducer::Alpha::straight
                                      : PictureReducer::Alpha::none);
  if (reducer.isNull()) return ScaledPicture::failed();
  std::vector<png_byte> row(png_get_rowbytes(read.png(), read.info()));
  if (!readRows(read.png(), header, row.data(), reducer)) return ScaledPicture::failed();
  return {ScaledPicture::Outcome::decoded, reducer.take()};
}

}  // namespace mivora
