#include "platform/DocumentText.h"

#include "platform/SafeFileReader.h"

namespace mivora {

// Out of line, so the file is read here and not in each file that may call it.
std::optional<std::string> DocumentText::fileStart(const std::filesystem::path& path,
                                                   std::size_t maxBytes) {
  return readRegularFile(path, maxBytes);
}

}  // namespace mivora
