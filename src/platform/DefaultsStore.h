#pragma once

#include <memory>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

// A typed value of the user-defaults store.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

class DefaultsStore;
template <>
std::shared_ptr<DefaultsStore> platformDefault<DefaultsStore>();

// A persistent key-value store with typed values and a registration layer of defaults that
// is consulted for keys without a stored value and is never persisted. Any thread.
class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;

  // Adds (or replaces) registered defaults.
  virtual void registerDefaults(const std::map<std::string, DefaultsValue>& defaults) = 0;
  // The stored value of the key, else its registered default, else nothing.
  virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
  // Stores the value and makes it durable at once. A failed write keeps the value in memory;
  // `lastWriteFailure` tells of it.
  virtual void set(const std::string& key, const DefaultsValue& value) = 0;
  // Why the latest `set` could not make its value durable; nothing when it could.
  virtual std::optional<std::string> lastWriteFailure() const { return std::nullopt; }
  // Makes durable, within a few seconds, the values that still wait to be written (another
  // writer holds the file), or says in the failure log which could not be. Called before the
  // program ends without unwinding; the store's destruction does the same.
  virtual void finishWrites() {}
  // The stored values of another program's defaults (by its domain name, such as
  // "com.mivora.launcher"); nothing when that program left none or they cannot be read.
  virtual std::optional<std::map<std::string, DefaultsValue>> persistentDomain(
      const std::string& name) const = 0;
};

// Readings of a value as one type, forgiving as user defaults are: numbers read as Booleans
// (non-zero is true), the texts "true"/"yes"/"1" read as true, and so on.
namespace DefaultsReading {

bool asBool(const std::optional<DefaultsValue>& value);                     // absent: false
std::optional<std::int64_t> asInteger(const std::optional<DefaultsValue>& value);
std::optional<double> asDouble(const std::optional<DefaultsValue>& value);
std::optional<std::string> asString(const std::optional<DefaultsValue>& value);
std::optional<std::vector<std::string>> asStringList(const std::optional<DefaultsValue>& value);

}  // namespace DefaultsReading

}  // namespace mivora
