#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>

#include "platform/PdfPageImage.h"

class QIODevice;

namespace mivora {

// Pictures decoded within the launcher's memory bound, which is checked against what a
// picture's headers say before any of it is decoded: a file of a few hundred bytes may declare
// gigabytes of pixels. Only JPEG, PNG and still WebP pictures are decoded here, whose decoders
// cost what their headers declare; an SVG names pictures and draws for as long as it says, an
// ICO's directory or a GIF's or TIFF's header need not tell the size of what they hold, and
// Qt's reader of an animated WebP keeps a canvas of the whole picture beside each frame. What
// the launcher decodes itself costs about the size it shows: a JPEG that decodes row by row (a
// sequential one, as cameras and phones write them) is decoded straight to the size shown, in
// the DCT domain, and a PNG of 8 bits a channel in colour, not interlaced, is reduced row by
// row as it is read. Any other picture is decoded whole (a progressive JPEG keeps every
// coefficient of the whole picture; a PNG of 16 bits a channel, of grey or a palette, or
// interlaced, and a WebP are decoded whole, then scaled), so only a small one is decoded here.
// Those beyond the bound, those that hide their size, those the launcher fails on, and those of
// any other format (HEIF and AVIF ones too, which only the reader's libheif decodes) are
// decoded by the program's document reader, a process of its own within a limit of memory and
// processor time, which reduces them as it reads them and hands back the picture fitted. A
// decoding is ended as soon as the work that asked for it (`WorkStop::current()` of the calling
// thread) stops: its reads fail, and the reader's drawing is killed. Any thread, and never the
// main one: a picture may take a second to decode, and reading the file may stall.
class BoundedPictureReader {
 public:
  // The most bytes decoding a picture in the launcher may take beside the picture shown, as
  // its declared size, depth and channels tell, with the copy Qt makes to scale an image of a
  // format it does not scale as it is: 4 million pixels decoded whole at 8 bits a channel with
  // alpha (8 bytes a pixel with the copy), a JPEG decoded in the DCT domain to 8 million, or a
  // picture of any size reduced row by row as it is read.
  static constexpr std::int64_t kMaxDecodedBytes = 32'000'000;
  // What a progressive JPEG (or one sent a component at a time) decoded in the launcher keeps
  // of each pixel: the coefficients of its three channels, at up to 6 bytes a pixel.
  static constexpr std::int64_t kCoefficientBytesPerPixel = 6;
  // The most pixels a JPEG decoded row by row in the launcher may declare: 16384 pixels a side
  // (a 200-megapixel phone photo is 16320 x 12240). Decoded at an eighth of its side at least,
  // it costs at most about 17 MB, or a few times the size shown when that is larger.
  static constexpr std::int64_t kMaxScaledJpegPixels = std::int64_t{16384} * 16384;
  // The image library's own limit of one decoded image, set process-wide at the first read: a
  // backstop behind the declared-size check, which covers what the library's limit cannot
  // (it looks at the image it returns, not at what its decoders keep meanwhile).
  static constexpr int kAllocationLimitMegabytes = 160;

  enum class Outcome {
    decoded,
    notAPicture,  // no image reader knows the contents (a picture of such a format is told
                  // once in the failure log)
    overBudget,   // beyond what the launcher decodes itself (by its format or its declared
                  // size), or tells no size
    failed,       // damaged, or refused by the image library (here or in the reader)
    unreadable,   // the device or file could not be read, or the reader did not draw it this
                  // time: not the picture's fault
  };

  struct Result {
    Outcome outcome = Outcome::notAPicture;
    QImage image;    // when decoded: fitted into the square, never enlarged, turned upright
    QSize declared;  // the size the picture declares, when it tells one
  };

  // Sets the image library's limit, once; later calls do nothing. The users of this reader
  // call it where they are made, on the main thread, before any decoding can run beside
  // another reader of images; every read calls it too.
  static void installAllocationLimit();

  // The picture `device` holds (its format told by its contents), fitted into a square of
  // `pixelSide` pixels and turned upright as its orientation tag says; only what the launcher
  // decodes itself (a picture beyond its bound gives `overBudget`).
  // Its outcome is `unreadable` when the calling thread's work stopped meanwhile.
  static Result read(QIODevice& device, int pixelSide);

  // The same for a file; a picture beyond the launcher's bound, one it fails on, and a HEIF
  // or AVIF one are decoded by the document reader. A version of the file the reader fails on too
  // (damaged, refused, or failing the reader) is remembered in FailedPictures and said once in
  // the failure log; a remembered version is not read again and gives `failed` at once. A file
  // that could not be read, or that the reader did not draw for a cause not its own (no reader,
  // the work stopped), is not remembered. A picture of a format no installed reader knows gives
  // `notAPicture`, and its format is told once in the failure log.
  static Result readFile(const std::filesystem::path& file, int pixelSide);

  // The image of a drawing handed back by the document reader; its pixels are copied.
  static QImage imageOf(const PdfPageImage& drawing);
};

}  // namespace mivora
