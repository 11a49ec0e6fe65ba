#pragma once

#include <mutex>

#include "platform/DefaultsStore.h"

namespace mivora {

// User defaults kept in memory only: for tests and the evaluation mode.
class InMemoryDefaultsStore final : public DefaultsStore {
 public:
  InMemoryDefaultsStore() = default;
  explicit InMemoryDefaultsStore(std::map<std::string, DefaultsValue> stored) : stored_(std::move(stored)) {}

  void registerDefaults(const std::map<std::string, DefaultsValue>& defaults) override {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registered_[key] = value;
  }
  std::optional<DefaultsValue> value(const std::string& key) const override {
    std::lock_guard lock(mutex_);
    if (const auto entry = stored_.find(key); entry != stored_.end()) return entry->second;
    if (const auto entry = registered_.find(key); entry != registered_.end()) return entry->second;
    return std::nullopt;
  }
  void set(const std::string& key, const DefaultsValue& value) override {
    std::lock_guard lock(mutex_);
    ++writes_[key];
    if (failingWrites_) return;
    stored_[key] = value;
  }
  std::optional<std::string> lastWriteFailure() const override {
    std::lock_guard lock(mutex_);
    if (!failingWrites_) return std::nullopt;
    return "the settings folder can't be written";
  }
  // While on, every write fails and keeps the stored value, as a read-only folder does.
  void failWrites(bool failing) {
    std::lock_guard lock(mutex_);
    failingWrites_ = failing;
  }

  std::optional<std::map<std::string, DefaultsValue>> persistentDomain(
      const std::string& name) const override {
    std::lock_guard lock(mutex_);
    const auto domain = domains_.find(name);
    return domain == domains_.end() ? std::nullopt : std::optional(domain->second);
  }
  void setPersistentDomain(const std::string& name, std::map<std::string, DefaultsValue> values) {
    std::lock_guard lock(mutex_);
    domains_[name] = std::move(values);
  }

  // What was stored (without the registration layer), and how often each key was written.
  std::optional<DefaultsValue> storedValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto entry = stored_.find(key);
    return entry == stored_.end() ? std::nullopt : std::optional(entry->second);
  }
  int writeCount(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto entry = writes_.find(key);
    return entry == writes_.end() ? 0 : entry->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DefaultsValue> stored_;      // guarded by mutex_
  std::map<std::string, DefaultsValue> registered_;  // guarded by mutex_
  std::map<std::string, int> writes_;                // guarded by mutex_
  bool failingWrites_ = false;                       // guarded by mutex_
  std::map<std::string, std::map<std::string, DefaultsValue>> domains_;  // guarded by mutex_
};

}  // namespace mivora
