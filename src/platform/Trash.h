#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/ProcessWide.h"

namespace mivora {

class Trash;
template <>
std::shared_ptr<Trash> platformDefault<Trash>();

// The desktop's Trash: items moved there can be put back because the Trash remembers, for
// every item, where it came from.
class Trash {
 public:
  virtual ~Trash() = default;

  // Any thread. Moves the item (a symbolic link itself, not its target) into the Trash of its
  // own file system and returns where it now is; nothing when it could not be trashed, in which
  // case it has not moved. Never copies an item into a Trash on another file system.
  virtual std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item) = 0;

  // Any thread. The item that `moveToTrash` put at `trashedItem` has been taken out of the
  // Trash: forgets where it came from. Does nothing for a path outside a Trash.
  virtual void forget(const std::filesystem::path& trashedItem) = 0;

  // Any thread; blocks while it deletes. Deletes for good every item in the user's Trash
  // folders (the home one and those at the tops of mounted file systems) with their records; a
  // symbolic link in the Trash goes itself, never what it points to. False when some item
  // could not be deleted.
  virtual bool empty() = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<Trash> shared() { return ProcessWide<Trash>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<Trash> service) {
    ProcessWide<Trash>::setShared(std::move(service));
  }
};

}  // namespace mivora
