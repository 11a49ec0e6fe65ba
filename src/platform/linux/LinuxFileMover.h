#pragma once

#include <memory>

#include "platform/FileMover.h"
#include "platform/linux/JudgedCalls.h"

namespace mivora {

class StorageJudge;

// Moves with renameat2(RENAME_NOREPLACE) (see NoReplaceRename.h); across file systems it copies
// files, links and folders with their permissions and times, but not their owners. Every call
// goes through the storage judge (`JudgedCalls`): storage judged waiting is passed over at once
// (`Outcome::waits`), and a copy is judged piece by piece, each read on the source's storage
// and each write on the copy's, so a large file copied over a slow share is waited for as long
// as its bytes move. A copy left waiting is never put in place, and its source is never deleted;
// a copy put in place deletes from the source only what it copied, as it was copied.
class LinuxFileMover final : public FileMover {
 public:
  // The program's judge when none is given.
  explicit LinuxFileMover(std::shared_ptr<StorageJudge> judge = nullptr);

  std::optional<FileStatus> status(const std::filesystem::path& path, Links links) override;
  bool waits(const std::filesystem::path& path) const override;
  Outcome rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Outcome copyThenDelete(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;
  bool createFolders(const std::filesystem::path& folder) override;

 private:
  JudgedCalls calls_;
};

}  // namespace mivora
