#pragma once

#include "platform/FileEnumerator.h"

namespace mivora {

// Walks with openat/readdir and reads each entry's values with one statx call relative to its
// folder's descriptor, so a folder is entered through the descriptor of the folder listed and a
// symbolic link swapped in meanwhile is not followed. Birth times come from statx where the
// file system keeps them.
class LinuxFileEnumerator final : public FileEnumerator {
 public:
  std::unique_ptr<Walk> walk(const std::string& root) override;
  std::optional<FileValues> values(std::string_view path) override;
};

}  // namespace mivora
