#pragma once

#include <filesystem>
#include <optional>

#include "platform/PdfPageImage.h"

namespace mivora {

// The document's first page drawn by poppler in this process, so that its longer side is about
// `pixelSide` pixels; nothing when the file is not a readable, unlocked PDF, its page is
// absurdly large or past its measure. The program draws through the document reader instead
// (`firstPdfPageImage`), which runs this in a process of its own. Any thread.
std::optional<PdfPageImage> drawFirstPdfPage(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
