#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

// Entries by key with a lifetime and a capacity: a lookup drops an entry older than the
// lifetime (one exactly that old is still valid), and a store past the capacity drops the
// oldest key first stored. Lookups never move a key, so eviction is first in, first out.
// `Entry` carries its own `timestamp`. Not thread-safe: its owner holds a lock around it.
template <typename Entry>
class FirstInFirstOutEntries {
 public:
  FirstInFirstOutEntries(std::size_t capacity, double lifetimeSeconds)
      : capacity_(capacity), lifetimeSeconds_(lifetimeSeconds) {}

  std::optional<Entry> find(const std::string& key, Date now) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    const double ageSeconds =
        std::chrono::duration<double>(now - found->second.entry.timestamp).count();
    if (ageSeconds > lifetimeSeconds_) {
      order_.erase(found->second.place);
      entries_.erase(found);
      return std::nullopt;
    }
    return found->second.entry;
  }

  // A key already present keeps its place in the order; its entry is replaced.
  void store(std::string key, Entry entry) {
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
      found->second.entry = std::move(entry);
      return;
    }
    order_.push_back(key);
    entries_.emplace(std::move(key), Slot{std::move(entry), std::prev(order_.end())});
    while (order_.size() > capacity_) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
  }

  // Drops every entry whose key contains `pattern`; the others keep their order.
  void eraseKeysContaining(std::string_view pattern) {
    for (auto key = order_.begin(); key != order_.end();) {
      if (key->find(pattern) == std::string::npos) {
        ++key;
        continue;
      }
      entries_.erase(*key);
      key = order_.erase(key);
    }
  }

  void clear() {
    entries_.clear();
    order_.clear();
  }

  std::vector<std::string> keysInOrder() const { return {order_.begin(), order_.end()}; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Slot {
    Entry entry;
    std::list<std::string>::iterator place;  // the key's node in `order_`
  };

  std::size_t capacity_;
  double lifetimeSeconds_;
  std::list<std::string> order_;  // every key of `entries_` once, in order of first store
  std::unordered_map<std::string, Slot> entries_;
};

}  // namespace mivora
