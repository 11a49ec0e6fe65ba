#include "platform/linux/UserStorageFolderLister.h"

#include <cerrno>

#include "platform/UserStorage.h"

namespace mivora {
namespace {

FolderLister::Kind kindOf(UserStorage::Kind kind) {
  switch (kind) {
    case UserStorage::Kind::folder: return FolderLister::Kind::folder;
    case UserStorage::Kind::file: return FolderLister::Kind::regularFile;
    case UserStorage::Kind::link: return FolderLister::Kind::symbolicLink;
    case UserStorage::Kind::other: return FolderLister::Kind::other;
  }
  return FolderLister::Kind::other;
}

FolderLister::Entry entryOf(UserStorage::Entry& found) {
  FolderLister::Entry entry{.name = std::move(found.name)};
  if (!found.values) return entry;  // its values could not be read: of no kind
  entry.kind = kindOf(found.values->kind);
  entry.modified = found.values->modified;
  if (entry.kind == FolderLister::Kind::regularFile) entry.size = found.values->size;
  return entry;
}

}  // namespace

FolderLister::Listing UserStorageFolderLister::list(const std::string& path) {
  Listing listing;
  const std::shared_ptr<UserStorage> door = UserStorage::shared();
  // A link in the last part is not a folder here.
  const UserStorage::Answer<UserStorage::Status> itself = door->status(path, false);
  if (itself.answered() && itself.value && itself.value->kind == UserStorage::Kind::link) {
    listing.error = ENOTDIR;
    return listing;
  }
  UserStorage::Answer<std::vector<UserStorage::Entry>> found =
      itself.pending() ? UserStorage::Answer<std::vector<UserStorage::Entry>>{.error = itself.error}
                       : door->list(path, true);
  if (found.pending()) {
    listing.pending = true;
    listing.error = found.error != 0 ? found.error : EAGAIN;
    return listing;
  }
  if (!found.value) {
    listing.error = found.error != 0 ? found.error : ENOENT;
    return listing;
  }
  listing.entries.reserve(found.value->size());
  for (UserStorage::Entry& entry : *found.value) listing.entries.push_back(entryOf(entry));
  return listing;
}

}  // namespace mivora
