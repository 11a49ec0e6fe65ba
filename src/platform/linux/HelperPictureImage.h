#pragma once

#include <filesystem>

#include "platform/PictureImage.h"

namespace mivora {

class DocumentReaders;

// The picture drawn by `readers` (the program's own are `DocumentReaders::shared()`, which
// `pictureInReader(file, pixelSide)` uses).
ReaderPicture pictureInReader(DocumentReaders& readers, const std::filesystem::path& file,
                              int pixelSide);

}  // namespace mivora
