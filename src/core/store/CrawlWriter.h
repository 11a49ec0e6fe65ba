#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/store/IndexEntry.h"
#include "core/store/MivoraStore.h"

namespace mivora {

// Writes a crawl's batches to the store on a thread of its own, one store transaction per
// batch and in the order they were handed over, so the walk and the reading of the next files
// go on while the store commits the last batch. At most `kWaitingBatches` wait: a walk that
// gets that far ahead waits for the store. Once a batch could not be written (the database
// busy or locked by another process, read-only, or its disk full), or the disk is nearly full
// before a batch, that batch and those after it are dropped: each would only fail the same
// way, or take the disk's last space, and the crawl is done again later. One thread hands
// batches over.
class CrawlWriter {
 public:
  static constexpr std::size_t kWaitingBatches = 2;

  CrawlWriter(MivoraStore& store, std::int64_t generation);
  ~CrawlWriter();  // writes what is still waiting
  CrawlWriter(const CrawlWriter&) = delete;
  CrawlWriter& operator=(const CrawlWriter&) = delete;

  // Entries to write and the ids of stored entries to stamp as seen, under the generation.
  void add(std::vector<IndexEntry> entries, std::vector<std::int64_t> seen);
  // Returns once every batch handed over is in the store; nothing may be added after.
  void finish();
  // Whether a batch met a full disk; any thread.
  bool metFullDisk() const { return metFullDisk_; }
  // Whether a batch could not be written, for whatever cause (a full disk among them), so
  // later batches were dropped; any thread.
  bool writesFailed() const { return writesFailed_; }

 private:
  struct Batch {
    std::vector<IndexEntry> entries;
    std::vector<std::int64_t> seen;
  };

  void writeUntilFinished();
  // Whether the disk holding the index is so full that the batch is not written.
  bool leavesNoReserve() const;
  // Of writes to the index's folder, this run.
  std::uint64_t fullDiskFailures() const;

  MivoraStore& store_;
  const std::int64_t generation_;
  const std::uint64_t fullDiskFailuresBefore_;
  std::atomic<bool> metFullDisk_ = false;
  std::atomic<bool> writesFailed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> waiting_;  // guarded by mutex_
  bool finishing_ = false;     // guarded by mutex_
  std::thread thread_;         // last: it starts once the rest is made
};

}  // namespace mivora
