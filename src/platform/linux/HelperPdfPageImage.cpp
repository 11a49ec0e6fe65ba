// The first page of a PDF drawn by the program's document readers, in a process of their own.
#include "platform/linux/HelperPdfPageImage.h"

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {
namespace {

using documentwire::FrameReader;
using documentwire::FrameWriter;
using documentwire::Message;

// The largest page side a drawing is asked for.
constexpr int kMaxPixelSide = 4096;

}  // namespace

std::optional<PdfPageImage> firstPdfPageImage(const std::filesystem::path& file, int pixelSide) {
  return firstPdfPageImage(DocumentReaders::shared(), file, pixelSide);
}

std::optional<PdfPageImage> firstPdfPageImage(DocumentReaders& readers,
                                              const std::filesystem::path& file, int pixelSide) {
  if (pixelSide <= 0 || pixelSide > kMaxPixelSide) return std::nullopt;
  std::optional<DocumentReaders::Reading> reading =
      readers.read(file, DocumentReaders::Purpose::image);
  if (!reading) return std::nullopt;
  const std::optional<std::string> answer =
      reading->ask(FrameWriter(Message::pageImage)
                       .number(reading->processorSeconds())
                       .number(static_cast<std::uint32_t>(pixelSide))
                       .text(file.string())
                       .finish());
  if (!answer) return std::nullopt;
  FrameReader reader(*answer);
  if (!reader.flag()) return std::nullopt;
  PdfPageImage image{.width = static_cast<int>(reader.number()),
                     .height = static_cast<int>(reader.number()),
                     .bytesPerRow = static_cast<int>(reader.number())};
  const std::uint32_t format = reader.number();
  const std::string_view pixels = reader.text();
  const bool sensible = reader.complete() && image.width > 0 && image.height > 0 &&
                        image.width <= kMaxPixelSide && image.height <= kMaxPixelSide &&
                        image.bytesPerRow >= image.width &&
                        pixels.size() == static_cast<std::size_t>(image.bytesPerRow) *
                                             static_cast<std::size_t>(image.height) &&
                        format <= static_cast<std::uint32_t>(PdfPageImage::Format::gray8);
  if (!sensible) return std::nullopt;
  image.format = static_cast<PdfPageImage::Format>(format);
  image.pixels.assign(pixels);
  return image;
}

}  // namespace mivora
