#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/runtime/Date.h"

#include "core/store/CodeChunk.h"
#include "core/store/FileRecord.h"
#include "core/store/FileText.h"

namespace mivora {

// A file whose contents' reader failed on it (crashed, aborted, ran out of memory or of time):
// its size and modification time when it failed. The index keeps them, and the file's contents
// are not read again while both stay the same.
struct FailedRead {
  std::uint64_t sizeBytes = 0;
  std::optional<Date> modified;
  friend bool operator==(const FailedRead&, const FailedRead&) = default;
};

// A file left unread because its storage did not answer (a network mount gone away): its size
// (0 when it could not be asked) and modification time then, and since when. The index keeps
// them, and the file is read once its storage answers again (`StorageJudge`).
struct WaitingRead {
  std::uint64_t sizeBytes = 0;
  std::optional<Date> modified;
  Date since;
  friend bool operator==(const WaitingRead&, const WaitingRead&) = default;
};

// What the indexer writes for one file or folder: its row, its searchable text and, for a
// source file inside a project, its code chunks (absent when the file has none to store); for
// a file whose reader failed on it, that failure; and whether its contents are still to be
// read, the reader having left it unread for a cause not its own (none could start, or it was
// ended from outside): the index marks it, and later crawls read it though it is unchanged.
struct IndexEntry {
  FileRecord record;
  FileText text;
  std::optional<std::vector<CodeChunk>> code;
  std::optional<FailedRead> failedRead;
  bool unread = false;
  std::optional<WaitingRead> waitingRead;  // unread: its storage did not answer

  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

}  // namespace mivora
