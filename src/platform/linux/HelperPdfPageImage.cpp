// The first page of a PDF drawn by the program's document readers, in a process of their own.
#include "platform/linux/HelperPdfPageImage.h"

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/ReaderDrawing.h"

namespace mivora {

std::optional<PdfPageImage> firstPdfPageImage(const std::filesystem::path& file, int pixelSide) {
  return firstPdfPageImage(DocumentReaders::shared(), file, pixelSide);
}

std::optional<PdfPageImage> firstPdfPageImage(DocumentReaders& readers,
                                              const std::filesystem::path& file, int pixelSide) {
  if (pixelSide <= 0 || pixelSide > kMaxReaderDrawingSide) return std::nullopt;
  std::optional<DocumentReaders::Reading> reading =
      readers.read(file, DocumentReaders::Purpose::image);
  if (!reading) return std::nullopt;
  return askDrawing(*reading, documentwire::Message::pageImage, file, pixelSide);
}

}  // namespace mivora
