#pragma once

#include <filesystem>

#include "platform/PdfPageImage.h"

namespace mivora {

// A picture file drawn by the program's document reader, in a process of its own within its
// limit of memory and processor time: for the pictures whose decoding could cost the program
// itself more than it allows (a progressive JPEG keeps every coefficient of the whole picture, a
// PNG or WebP is decoded whole, a picture may hide its size until it is decoded).
struct ReaderPicture {
  enum class Outcome {
    drawn,    // `image` holds the picture fitted into the square, turned upright
    refused,  // the reader's image library could not decode it (damaged, or beyond its limit)
    failed,   // it made the reader fail (memory, processor time, a crash): told in the log
    unread,   // not drawn for a cause not its own (no reader, stopped, stalled): try later
  };
  Outcome outcome = Outcome::unread;
  PdfPageImage image;  // rows of `rgb32` or `argb32` pixels
};

// Any thread, as it waits for the reader; the thread's `WorkStop` ends the drawing.
ReaderPicture pictureInReader(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
