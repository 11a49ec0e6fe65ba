#include "platform/FileContents.h"

#include <fstream>
#include <sstream>

namespace mivora {

std::optional<std::string> fileContents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(contents).str();
}

}  // namespace mivora
