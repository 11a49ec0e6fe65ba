#include "core/files/FileUndoStack.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/files/FileOperationError.h"

namespace mivora {
namespace {

// Drops the oldest entries (at the back) beyond `capacity`.
template <typename List>
void trimToCapacity(List& list, std::size_t capacity) {
  if (list.size() > capacity)
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(capacity), list.end());
}

}  // namespace

FileUndoStack::FileUndoStack(FileOperations operations) : operations_(std::move(operations)) {}

void FileUndoStack::record(const MoveRecord& change) {
  if (change.origin == change.current) return;
  std::lock_guard lock(mutex_);
  records_.push_front(change);
  trimToCapacity(records_, kRecordCapacity);
}

void FileUndoStack::recordBatch(const std::vector<MoveRecord>& changes) {
  if (changes.empty()) return;
  std::lock_guard lock(mutex_);
  batches_.push_front(changes);
  for (const MoveRecord& change : changes) records_.push_front(change);
  trimToCapacity(records_, kRecordCapacity);
  trimToCapacity(batches_, kBatchCapacity);
}

std::optional<MoveRecord> FileUndoStack::latest() const {
  std::lock_guard lock(mutex_);
  if (records_.empty()) return std::nullopt;
  return records_.front();
}

std::optional<MoveRecord> FileUndoStack::latest(double seconds, Date now) const {
  const auto newest = latest();
  if (!newest) return std::nullopt;
  const double age = std::chrono::duration<double>(now - newest->date).count();
  return age <= seconds ? newest : std::nullopt;
}

bool FileUndoStack::latestBelongsToNewestBatch() const {
  std::lock_guard lock(mutex_);
  if (records_.empty() || batches_.empty()) return false;
  const std::vector<MoveRecord>& batch = batches_.front();
  return std::find(batch.begin(), batch.end(), records_.front()) != batch.end();
}

MoveRecord FileUndoStack::undoLatest() {
  std::optional<MoveRecord> newest;
  {
    std::lock_guard lock(mutex_);
    if (!records_.empty()) {
      newest = records_.front();
      records_.pop_front();
    }
  }
  if (!newest) throw FileOperationError::failed("Nothing to undo");
  operations_.undo(*newest);
  return *newest;
}

std::vector<MoveRecord> FileUndoStack::undoLatestBatch() {
  std::vector<MoveRecord> batch;
  {
    std::lock_guard lock(mutex_);
    if (!batches_.empty()) {
      batch = std::move(batches_.front());
      batches_.pop_front();
    }
  }
  if (batch.empty()) throw FileOperationError::failed("Nothing to undo");
  std::vector<MoveRecord> restored;
  for (const MoveRecord& change : batch) {
    try {
      operations_.undo(change);
    } catch (const FileOperationError&) {
      continue;  // the others are still put back
    }
    restored.push_back(change);
    std::lock_guard lock(mutex_);
    if (const auto found = std::find(records_.begin(), records_.end(), change);
        found != records_.end())
      records_.erase(found);
  }
  return restored;
}

void FileUndoStack::removeAll() {
  std::lock_guard lock(mutex_);
  records_.clear();
  batches_.clear();
}

}  // namespace mivora
