#include "core/store/CrawlWriter.h"

#include <utility>

#include "core/sqlite/FullDisk.h"

namespace mivora {

CrawlWriter::CrawlWriter(MivoraStore& store, std::int64_t generation)
    : store_(store),
      generation_(generation),
      fullDiskFailuresBefore_(fullDiskFailures()),
      thread_([this] { writeUntilFinished(); }) {}

CrawlWriter::~CrawlWriter() { finish(); }

bool CrawlWriter::leavesNoReserve() const {
  const std::optional<std::filesystem::path>& file = store_.location();
  return file && FullDisk::isNearlyFull(*file, MivoraStore::kReportName);
}

// An index in memory meets no full disk.
std::uint64_t CrawlWriter::fullDiskFailures() const {
  const std::optional<std::filesystem::path>& file = store_.location();
  return file ? FullDisk::failuresIn(file->parent_path()) : 0;
}

void CrawlWriter::add(std::vector<IndexEntry> entries, std::vector<std::int64_t> seen) {
  if ((entries.empty() && seen.empty()) || writesFailed_) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < kWaitingBatches; });
  waiting_.push_back(Batch{std::move(entries), std::move(seen)});
  changed_.notify_all();
}

void CrawlWriter::finish() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The store's operations report their own failures and never throw: a failed batch is left as
// the store leaves it (rolled back), and the batches after it are dropped.
void CrawlWriter::writeUntilFinished() {
  while (true) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
      if (waiting_.empty()) return;
      batch = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();
    if (!metFullDisk_ && leavesNoReserve()) metFullDisk_ = true;
    if (metFullDisk_) writesFailed_ = true;
    if (writesFailed_) continue;
    const bool written = store_.upsert(batch.entries, generation_) &&
                         store_.markSeen(batch.seen, generation_);
    if (fullDiskFailures() != fullDiskFailuresBefore_) metFullDisk_ = true;
    if (!written || metFullDisk_) writesFailed_ = true;
  }
}

}  // namespace mivora
