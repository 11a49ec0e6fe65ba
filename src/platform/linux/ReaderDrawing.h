#pragma once

#include <filesystem>
#include <optional>

#include "platform/PdfPageImage.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {

// The largest side of a drawing asked of a document reader.
inline constexpr int kMaxReaderDrawingSide = 4096;

// Asks the reading's helper for a drawing (`pageImage` or `pictureImage`) of `file` fitted into
// a square of `pixelSide` pixels; nothing when it drew nothing, or the reading ended (see the
// reading's outcome for why).
std::optional<PdfPageImage> askDrawing(DocumentReaders::Reading& reading,
                                       documentwire::Message message,
                                       const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
