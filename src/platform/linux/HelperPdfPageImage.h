#pragma once

#include <filesystem>
#include <optional>

#include "platform/PdfPageImage.h"

namespace mivora {

class DocumentReaders;

// The document's first page drawn by `readers` (the program's own are
// `DocumentReaders::shared()`, which `firstPdfPageImage(file, pixelSide)` uses): nothing when
// the file is no readable PDF, or the reader failed on it.
std::optional<PdfPageImage> firstPdfPageImage(DocumentReaders& readers,
                                              const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
