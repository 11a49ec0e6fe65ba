#include "platform/linux/ReaderDrawing.h"

namespace mivora {

using documentwire::FrameReader;
using documentwire::FrameWriter;

std::optional<PdfPageImage> askDrawing(DocumentReaders::Reading& reading,
                                       documentwire::Message message,
                                       const std::filesystem::path& file, int pixelSide) {
  const std::optional<std::string> answer =
      reading.ask(FrameWriter(message)
                      .number(reading.processorSeconds())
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
                        image.width <= kMaxReaderDrawingSide &&
                        image.height <= kMaxReaderDrawingSide && image.bytesPerRow >= image.width &&
                        pixels.size() == static_cast<std::size_t>(image.bytesPerRow) *
                                             static_cast<std::size_t>(image.height) &&
                        format <= static_cast<std::uint32_t>(PdfPageImage::Format::gray8);
  if (!sensible) return std::nullopt;
  image.format = static_cast<PdfPageImage::Format>(format);
  image.pixels.assign(pixels);
  return image;
}

}  // namespace mivora
