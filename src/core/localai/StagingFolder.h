#pragma once

#include <filesystem>
#include <string_view>

namespace mivora {

// A fresh folder "<parent>/<prefix><UUID>" that is removed with everything in it when this
// object goes (removal failures are ignored), so no staging folder outlives its run.
class StagingFolder {
 public:
  // Creates it with missing parents; a failure throws `std::filesystem::filesystem_error`.
  StagingFolder(const std::filesystem::path& parent, std::string_view prefix);
  // A download folder in the temporary folder ($TMPDIR): "viza-download-<UUID>".
  static StagingFolder forDownload();

  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mivora
