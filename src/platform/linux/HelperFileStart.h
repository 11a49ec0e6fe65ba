#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/FileStart.h"

namespace mivora {

class DocumentReaders;

// The file's first bytes read by `readers` (the program's own are `DocumentReaders::shared()`,
// which `readFileStartAside(file, maxBytes)` uses).
FileStart readFileStartAside(DocumentReaders& readers, const std::filesystem::path& file,
                             std::size_t maxBytes);

}  // namespace mivora
