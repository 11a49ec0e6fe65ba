#include "core/files/WellKnownFolders.h"

#include "core/model/StandardFolders.h"

namespace mivora::WellKnownFolders {

std::vector<std::filesystem::path> in(const std::filesystem::path& home) {
  const StandardFolders folders = StandardFolders::of(home);
  return {folders.downloads, folders.desktop, folders.documents};
}

}  // namespace mivora::WellKnownFolders
