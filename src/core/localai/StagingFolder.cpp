#include "core/localai/StagingFolder.h"

#include <string>

#include "core/runtime/Uuid.h"

namespace mivora {

StagingFolder::StagingFolder(const std::filesystem::path& parent, std::string_view prefix)
    : path_(parent / (std::string(prefix) + randomUuid())) {
  std::filesystem::create_directories(path_);
}

StagingFolder StagingFolder::forDownload() {
  return StagingFolder(std::filesystem::temp_directory_path(), "viza-download-");
}

StagingFolder::~StagingFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mivora
