#pragma once

#include "platform/FolderLister.h"

namespace mivora {

// Lists a folder with openat and fstatat, never following a symbolic link.
class PosixFolderLister final : public FolderLister {
 public:
  Listing list(const std::string& path) override;
};

}  // namespace mivora
