#pragma once

#include <map>
#include <mutex>

#include "platform/FolderTags.h"

namespace mivora {

// Tags set by the test, per folder path.
class FakeFolderTags final : public FolderTags {
 public:
  std::vector<std::string> tags(const std::filesystem::path& folder) const override {
    std::lock_guard lock(mutex_);
    const auto found = tags_.find(folder.string());
    return found == tags_.end() ? std::vector<std::string>{} : found->second;
  }

  void set(const std::filesystem::path& folder, std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    tags_[folder.string()] = std::move(names);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> tags_;  // guarded by mutex_
};

}  // namespace mivora
