#pragma once

#include <optional>
#include <vector>

#include "core/store/CodeChunk.h"
#include "core/store/FileRecord.h"
#include "core/store/FileText.h"

namespace mivora {

// What the indexer writes for one file or folder: its row, its searchable text and, for a
// source file inside a project, its code chunks (absent when the file has none to store).
struct IndexEntry {
  FileRecord record;
  FileText text;
  std::optional<std::vector<CodeChunk>> code;

  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

}  // namespace mivora
