#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/ProcessWide.h"

namespace mivora {

class RecentlyUsedFiles;
template <>
std::shared_ptr<RecentlyUsedFiles> platformDefault<RecentlyUsedFiles>();

// The desktop's memory of which local files the user opened, in any application.
class RecentlyUsedFiles {
 public:
  struct FileUse {
    std::string path;  // absolute
    Date lastUsed;
    friend bool operator==(const FileUse&, const FileUse&) = default;
  };

  virtual ~RecentlyUsedFiles() = default;

  // Any thread; may block while reading. Every remembered local file with the latest time it
  // was used; empty when nothing can be read.
  virtual std::vector<FileUse> uses() const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<RecentlyUsedFiles> shared() { return ProcessWide<RecentlyUsedFiles>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<RecentlyUsedFiles> service) {
    ProcessWide<RecentlyUsedFiles>::setShared(std::move(service));
  }
};

}  // namespace mivora
