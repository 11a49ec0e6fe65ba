#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>

class QIODevice;

namespace mivora {

// Pictures decoded within a pixel budget that is checked against the size a picture declares
// before any of it is decoded. Decoders allocate for the whole declared picture whatever
// smaller size is asked of them (a progressive JPEG keeps every coefficient of it, a PNG is
// decoded whole and scaled after), so a file of a few hundred bytes could otherwise cost
// gigabytes. Any thread, and never the main one: a picture within the budget may still take
// a second to decode, and reading the file may stall.
class BoundedPictureReader {
 public:
  // The most pixels a picture may declare to be decoded at all: a 36-megapixel camera's photo
  // fits; at 4 bytes a pixel (6 for a progressive JPEG's coefficients) one decoding costs at
  // most about 160 MB (240 MB). A picture beyond it is shown by its file's icon.
  static constexpr std::int64_t kMaxDeclaredPixels = 40'000'000;
  // The image library's own limit of one decoded image, set process-wide at the first read: a
  // backstop behind the declared-size check, which covers what the library's limit cannot
  // (it looks at the image it returns, not at what its decoders keep meanwhile).
  static constexpr int kAllocationLimitMegabytes = 160;

  enum class Outcome {
    decoded,
    notAPicture,  // no image reader knows the contents
    overBudget,   // declares more than kMaxDeclaredPixels, or no size at all
    failed,       // damaged or refused by the image library
    unreadable,   // the device or file could not be read: not the picture's fault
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
  // `pixelSide` pixels and turned upright as its orientation tag says.
  static Result read(QIODevice& device, int pixelSide);

  // The same for a file. A version of the file that failed (over the budget, damaged) is
  // remembered in FailedPictures and said once in the failure log; a remembered version is
  // not read again and gives `failed` (or `overBudget`) at once.
  static Result readFile(const std::filesystem::path& file, int pixelSide);
};

}  // namespace mivora
