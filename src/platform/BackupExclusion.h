#pragma once

#include <filesystem>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class BackupExclusion;
template <>
std::shared_ptr<BackupExclusion> platformDefault<BackupExclusion>();

// Keeping a file out of the user's backups. Stores mark their database files so a
// rebuildable index is not copied into every backup.
class BackupExclusion {
 public:
  virtual ~BackupExclusion() = default;

  // Any thread. Marks the file as excluded from backups; false when it could not be marked.
  virtual bool exclude(const std::filesystem::path& file) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<BackupExclusion> shared() { return ProcessWide<BackupExclusion>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<BackupExclusion> service) {
    ProcessWide<BackupExclusion>::setShared(std::move(service));
  }
};

}  // namespace mivora
