#pragma once

#include <cstddef>
#include <functional>

#include "platform/FileEnumerator.h"

namespace mivora {

class StorageJudge;

// Walks with openat/getdents64 and reads each entry's values with one statx call relative to
// its folder's descriptor, so a folder is entered through the descriptor of the folder listed
// and a symbolic link swapped in meanwhile is not followed. Birth times come from statx where
// the file system keeps them.
//
// A folder's listing is read whole when the walk enters it, and at most `kOpenFolders`
// descriptors stay open however deep the tree goes: a folder that falls out of that window is
// closed and opened again from its ancestors, one name at a time and never through a symbolic
// link, when the walk comes back to it, and passed over when it is no longer the same folder.
class LinuxFileEnumerator final : public FileEnumerator {
 public:
  static constexpr std::size_t kOpenFolders = 32;

  // Opens the folder `name` inside the open folder `parent` as openat(2) does with the flags
  // given, returning a descriptor or -1 with errno set.
  using FolderOpener = std::function<int(int parent, const char* name, int flags)>;

  // Folders are listed, and their entries' values read, where a wait on their storage can be
  // abandoned (`StorageJudge::attempt`; the program's judge when none is given).
  explicit LinuxFileEnumerator(std::shared_ptr<StorageJudge> judge = nullptr);
  // Tests only: opens folders below the root through `opener`, to fail as the system can.
  explicit LinuxFileEnumerator(FolderOpener opener);

  std::unique_ptr<Walk> walk(const std::string& root) override;
  std::optional<FileValues> values(std::string_view path) override;

  // Whether an error number means the system lacked resources (descriptors, memory) rather
  // than that the folder may not or does not exist.
  static bool isResourceShortage(int error);

 private:
  FolderOpener opener_;
  std::shared_ptr<StorageJudge> judge_;
};

}  // namespace mivora
