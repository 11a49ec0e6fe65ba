#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivora {

// A page of a PDF drawn as pixels, rows top to bottom.
struct PdfPageImage {
  enum class Format { argb32, rgb32, bgr24, gray8 };

  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  Format format = Format::argb32;
  std::string pixels;  // height × bytesPerRow bytes
};

// The document's first page drawn so that its longer side is about `pixelSide` pixels;
// nothing when the file is not a readable, unlocked PDF, its page is absurdly large, or the
// reader failed on it. The program draws in its document reader, a process of its own, within
// a limit of memory and processor time. Any thread.
std::optional<PdfPageImage> firstPdfPageImage(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
