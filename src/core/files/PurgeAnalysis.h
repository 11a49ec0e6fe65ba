#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/files/DuplicateGroup.h"
#include "core/model/Url.h"

namespace mivora {

// What one scan of the Downloads folder found that could go.
struct PurgeAnalysis {
  std::vector<DuplicateGroup> duplicateGroups;  // name-pattern groups first, then content groups
  std::vector<Url> staleInstallers;             // in listing order
  std::vector<Url> largeFiles;                  // in listing order; offered nowhere
  // The duplicates' bytes plus those of the stale installers that are in no group.
  std::int64_t totalReclaimableBytes = 0;

  std::size_t duplicateCount() const {
    std::size_t count = 0;
    for (const DuplicateGroup& group : duplicateGroups) count += group.duplicates.size();
    return count;
  }
  std::int64_t duplicateBytes() const {
    std::int64_t bytes = 0;
    for (const DuplicateGroup& group : duplicateGroups) bytes += group.size;
    return bytes;
  }

  friend bool operator==(const PurgeAnalysis&, const PurgeAnalysis&) = default;
};

}  // namespace mivora
