#pragma once

#include "platform/FileMover.h"

namespace mivora {

// Moves with renameat2(RENAME_NOREPLACE) (see NoReplaceRename.h); across file systems it copies
// files, links and folders with their permissions and times, but not their owners.
class LinuxFileMover final : public FileMover {
 public:
  std::optional<FileStatus> status(const std::filesystem::path& path, Links links) override;
  Outcome rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Outcome copyThenDelete(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;
  bool createFolders(const std::filesystem::path& folder) override;
};

}  // namespace mivora
