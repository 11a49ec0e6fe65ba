#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Trash.h"

namespace mivora {

// The freedesktop.org Trash. Items on the home folder's file system go to
// $XDG_DATA_HOME/Trash; items on another file system go to the Trash at the top of that
// mount ($topdir/.Trash/$uid when an administrator prepared a sticky, non-link ".Trash" and
// the user's folder in it is a non-link folder of the user with mode 0700, else
// $topdir/.Trash-$uid). Each item gets an info record "info/<name>.trashinfo", reserved
// with O_EXCL before the item moves to "files/<name>", holding its percent-encoded original
// path and the local deletion time. Emptying deletes the items of the home Trash and of the
// user's Trash folders at the tops of the mounts that pass the same checks, never making one.
class FreedesktopTrash final : public Trash {
 public:
  using MountTops = std::function<std::vector<std::filesystem::path>()>;

  // `mountTops` lists the tops of the mounted file systems whose Trash folders `empty` visits.
  explicit FreedesktopTrash(MountTops mountTops = mountedFileSystems);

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
};

}  // namespace mivora
