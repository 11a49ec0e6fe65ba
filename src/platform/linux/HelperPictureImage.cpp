// Pictures drawn by the program's document readers, in a process of their own.
#include "platform/linux/HelperPictureImage.h"

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/ReaderDrawing.h"

namespace mivora {

ReaderPicture pictureInReader(const std::filesystem::path& file, int pixelSide) {
  return pictureInReader(DocumentReaders::shared(), file, pixelSide);
}

ReaderPicture pictureInReader(DocumentReaders& readers, const std::filesystem::path& file,
                              int pixelSide) {
  using Outcome = ReaderPicture::Outcome;
  if (pixelSide <= 0 || pixelSide > kMaxReaderDrawingSide) return {Outcome::refused, {}};
  std::optional<DocumentReaders::Reading> reading =
      readers.read(file, DocumentReaders::Purpose::picture);
  if (!reading) return {Outcome::unread, {}};
  std::optional<PdfPageImage> image =
      askDrawing(*reading, documentwire::Message::pictureImage, file, pixelSide);
  if (image) return {Outcome::drawn, std::move(*image)};
  if (reading->failed()) return {Outcome::failed, {}};
  if (reading->unread()) return {Outcome::unread, {}};
  return {Outcome::refused, {}};
}

}  // namespace mivora
