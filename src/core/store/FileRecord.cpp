#include "core/store/FileRecord.h"

#include <filesystem>

#include "core/runtime/Text.h"

namespace mivora {

std::string FileRecord::folder() const {
  return std::filesystem::path(path).parent_path().filename().string();
}

std::string FileRecord::fileExtension() const {
  const std::string extension = std::filesystem::path(path).extension().string();
  // The extension keeps its dot; a name that ends in a dot has none.
  return extension.size() <= 1 ? std::string() : text::lowercased(extension.substr(1));
}

}  // namespace mivora
