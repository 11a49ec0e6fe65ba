#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Trash.h"
#include "platform/linux/JudgedCalls.h"

namespace mivora {

// The freedesktop.org Trash. Items on the home folder's file system go to
// $XDG_DATA_HOME/Trash; items on another file system go to the Trash at the top of that
// mount ($topdir/.Trash/$uid when an administrator prepared a sticky, non-link ".Trash" and
// the user's folder in it is a non-link folder of the user with mode 0700, else
// $topdir/.Trash-$uid). Each item gets an info record "info/<name>.trashinfo", reserved
// with O_EXCL before the item moves to "files/<name>", holding its percent-encoded original
// path and the local deletion time. Emptying deletes the items of the home Trash and of the
// user's Trash folders at the tops of the mounts that pass the same checks, never making one.
// Each item, and each Trash folder emptied, goes through the storage judge (`JudgedCalls`): on
// storage judged waiting nothing is touched, and one that stops answering is left to the judge.
class FreedesktopTrash final : public Trash {
 public:
  using MountTops = std::function<std::vector<std::filesystem::path>()>;

  // `mountTops` lists the tops of the mounted file systems whose Trash folders `empty` visits;
  // the program's judge when none is given.
  explicit FreedesktopTrash(MountTops mountTops = mountedFileSystems,
                            std::shared_ptr<StorageJudge> judge = nullptr);

  std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item) override;
  void forget(const std::filesystem::path& trashedItem) override;
  bool empty() override;

  // The mount points of this process's mount table, in its order.
  static std::vector<std::filesystem::path> mountedFileSystems();

  // The Trash folder (holding "files" and "info") for items under the mount top `topdir`,
  // created when missing; nothing when no acceptable one can be had.
  static std::optional<std::filesystem::path> trashFolderAtTop(const std::filesystem::path& topdir);

 private:
  MountTops mountTops_;
  JudgedCalls calls_;
};

}  // namespace mivora
