#pragma once

#include "platform/BackupExclusion.h"

namespace mivora {

// Linux backup tools share no exclusion mark, so there is nothing to set: every file counts
// as marked.
class LinuxBackupExclusion final : public BackupExclusion {
 public:
  bool exclude(const std::filesystem::path&) override { return true; }
};

}  // namespace mivora
