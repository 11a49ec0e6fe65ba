#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace mivora {

// A thread-safe map that keeps the total cost of its entries within a limit by dropping the
// least recently used entries first. Every operation may run on any thread at once; none
// calls out while holding the lock. `Value` should be cheap to copy (a shared pointer).
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class CostLimitedCache {
 public:
  explicit CostLimitedCache(std::size_t totalCostLimit) : totalCostLimit_(totalCostLimit) {}
  CostLimitedCache(const CostLimitedCache&) = delete;
  CostLimitedCache& operator=(const CostLimitedCache&) = delete;

  // The value under the key, which then counts as the most recently used.
  std::optional<Value> find(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->value;
  }

  // Stores the value under the key, replacing any earlier one, then drops the least recently
  // used entries until the total cost is within the limit. A value that costs more than the
  // whole limit is not kept.
  void insert(const Key& key, Value value, std::size_t cost) {
    std::lock_guard lock(mutex_);
    eraseLocked(key);
    if (cost > totalCostLimit_) return;
    entries_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, entries_.begin());
    totalCost_ += cost;
    while (totalCost_ > totalCostLimit_) eraseLocked(entries_.back().key);
  }

  void removeAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return index_.size();
  }
  std::size_t totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
  }
  std::size_t totalCostLimit() const { return totalCostLimit_; }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };
  using Entries = std::list<Entry>;

  void eraseLocked(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return;
    totalCost_ -= found->second->cost;
    entries_.erase(found->second);
    index_.erase(found);
  }

  const std::size_t totalCostLimit_;
  mutable std::mutex mutex_;
  Entries entries_;  // guarded by mutex_; most recent first
  std::unordered_map<Key, typename Entries::iterator, Hash> index_;  // guarded by mutex_
  std::size_t totalCost_ = 0;                                        // guarded by mutex_
};

}  // namespace mivora
