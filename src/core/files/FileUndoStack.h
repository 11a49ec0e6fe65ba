#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/files/FileOperations.h"
#include "core/files/MoveRecord.h"

namespace mivora {

// The file changes that can still be undone, newest first, kept in memory for the life of the
// program. Changes made together (a clean-up's trashed files) also form a batch, undone in one
// step; a batch's records are in the record list as well, and trimming one list leaves the
// other alone. Any thread: the lock is held only while the lists are read or changed, never
// while files move.
class FileUndoStack {
 public:
  static constexpr std::size_t kRecordCapacity = 100;
  static constexpr std::size_t kBatchCapacity = 20;

  // Undoes through `operations`, the same the recorded changes were made with.
  explicit FileUndoStack(FileOperations operations);

  // The operations that make and undo the changes this stack keeps.
  const FileOperations& operations() const { return operations_; }

  // Pushes one record; a record that moved nothing (origin = current) is ignored.
  void record(const MoveRecord& change);
  // Pushes the records as one batch (the last becomes the newest record); an empty list is
  // ignored.
  void recordBatch(const std::vector<MoveRecord>& changes);
  // The newest record.
  std::optional<MoveRecord> latest() const;
  // The newest record when it is at most `seconds` old at `now`; older ones are not looked at.
  std::optional<MoveRecord> latest(double seconds, Date now) const;
  // Whether the newest record is one of the newest batch's, so that undoing the batch undoes
  // the newest change rather than an older one.
  bool latestBelongsToNewestBatch() const;
  // Takes the newest record off the stack and undoes it; throws FileOperationError ("Nothing
  // to undo" on an empty stack, or why the undo failed; the record stays off either way).
  MoveRecord undoLatest();
  // Takes the newest batch off and undoes its records in order, skipping those that fail;
  // returns the records put back, which also leave the record list. Throws "Nothing to undo"
  // when there is no batch.
  std::vector<MoveRecord> undoLatestBatch();
  // Forgets everything.
  void removeAll();

 private:
  const FileOperations operations_;
  mutable std::mutex mutex_;
  std::deque<MoveRecord> records_;               // newest first; guarded by mutex_
  std::deque<std::vector<MoveRecord>> batches_;  // newest first; guarded by mutex_
};

}  // namespace mivora
