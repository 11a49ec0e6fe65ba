#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class FolderTags;
template <>
std::shared_ptr<FolderTags> platformDefault<FolderTags>();

// The user's tags on a folder.
class FolderTags {
 public:
  virtual ~FolderTags() = default;

  // Any thread. The folder's tag names in stored order; empty when it has none or they cannot
  // be read.
  virtual std::vector<std::string> tags(const std::filesystem::path& folder) const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FolderTags> shared() { return ProcessWide<FolderTags>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FolderTags> service) {
    ProcessWide<FolderTags>::setShared(std::move(service));
  }
};

}  // namespace mivora
