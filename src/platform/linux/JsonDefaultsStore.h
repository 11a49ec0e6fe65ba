#pragma once

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/DefaultsStore.h"

namespace mivora {

// User defaults in one JSON object file ($XDG_CONFIG_HOME/mivora/defaults.json): typed JSON
// values, read once at creation, the whole file rewritten atomically (mode 0600, folder 0700)
// at every write. Values of other shapes in the file are kept as they are.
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
  void load();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::json stored_ = nlohmann::json::object();  // guarded by mutex_
  std::map<std::string, DefaultsValue> registered_;   // guarded by mutex_
  std::optional<std::string> lastWriteFailure_;       // guarded by mutex_
};

}  // namespace mivora
