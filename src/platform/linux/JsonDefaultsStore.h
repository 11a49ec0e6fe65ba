#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/DefaultsStore.h"

namespace mivora {

// User defaults in one JSON object file ($XDG_CONFIG_HOME/mivora/defaults.json): typed JSON
// values, read once at creation. A write changes only its key: the file is read again, the key
// set, and the file replaced atomically (mode 0600, folder 0700), under the lock of
// "defaults.json.lock" beside it that every writing process takes; so keys written by hand, or
// by another Orvanta process, since the file was read are kept. Values of other shapes in the
// file are kept as they are.
class JsonDefaultsStore final : public DefaultsStore {
 public:
  explicit JsonDefaultsStore(std::filesystem::path file);

  // The user's defaults file.
  static std::filesystem::path defaultLocation();

  void registerDefaults(const std::map<std::string, DefaultsValue>& defaults) override;
  std::optional<DefaultsValue> value(const std::string& key) const override;
  void set(const std::string& key, const DefaultsValue& value) override;
  std::optional<std::string> lastWriteFailure() const override;
  // Another domain's file lies beside this store's folder: <config>/<name>/defaults.json.
  std::optional<std::map<std::string, DefaultsValue>> persistentDomain(
      const std::string& name) const override;

 private:
  // How long a write waits for another process's write; past it, it writes without the lock.
  static constexpr std::chrono::milliseconds kWriterPatience{2000};

  void load();
  // Sets the unreadable file aside for the user, saying so with `consequence`; whether it is
  // gone from the path.
  bool setAside(const std::string& problem, const std::string& consequence) const;
  // The settings to write the keys onto: the file as it is now, or, when it cannot be read,
  // those in memory (nothing when it cannot even be set aside). mutex_ held.
  std::optional<nlohmann::json> currentSettings() const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::json stored_ = nlohmann::json::object();  // guarded by mutex_
  std::map<std::string, DefaultsValue> registered_;   // guarded by mutex_
  std::optional<std::string> lastWriteFailure_;       // guarded by mutex_
  // Keys set whose value has not reached the file yet (a failed write); guarded by mutex_.
  std::set<std::string> unwritten_;
};

}  // namespace mivora
