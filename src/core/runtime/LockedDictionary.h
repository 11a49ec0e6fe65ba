#pragma once

#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace mivora {

// A map shared between threads, each read or write of one key under the lock for just that
// access; nothing is ever removed.
template <typename Key, typename Value>
class LockedDictionary {
 public:
  // The value stored under the key; nothing when the key was never stored.
  std::optional<Value> value(const Key& key) const {
    std::lock_guard lock(mutex_);
    const auto entry = storage_.find(key);
    if (entry == storage_.end()) return std::nullopt;
    return entry->second;
  }
  void store(const Key& key, Value value) {
    std::lock_guard lock(mutex_);
    storage_.insert_or_assign(key, std::move(value));
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Key, Value> storage_;  // guarded by mutex_
};

}  // namespace mivora
