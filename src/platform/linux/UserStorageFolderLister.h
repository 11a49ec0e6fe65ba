#pragma once

#include "platform/FolderLister.h"

namespace mivora {

// Lists a folder through the door to the user's storage (UserStorage), never following a
// symbolic link: a folder on storage judged waiting is answered pending at once.
class UserStorageFolderLister final : public FolderLister {
 public:
  Listing list(const std::string& path) override;
};

}  // namespace mivora
