#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <mutex>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/DefaultsStore.h"

namespace mivora {

// User defaults in one JSON object file ($XDG_CONFIG_HOME/mivora/defaults.json): typed JSON
// values, read once at creation. A write changes only its key: the file is read again, the key
// set, and the file replaced atomically (mode 0600, folder 0700), under the lock of
// "defaults.json.lock" beside it that every writing process takes; so keys written by hand, or
// by another Orvanta process, since the file was read are kept. Values of other shapes in the
// file are kept as they are. A settings file that is a link to a file is read and written
// through the link: the file it leads to is replaced, and the link stays.
//
// A write that finds the lock held for longer than `kWriterPatience` is not made without it
// (the holder would then put back the copy it read, without the key): a thread of the store
// waits for the lock and writes every key set meanwhile. A key still unwritten when the store
// goes (the lock held all along) is said in the failure log.
class JsonDefaultsStore final : public DefaultsStore {
 public:
  explicit JsonDefaultsStore(std::filesystem::path file);
  ~JsonDefaultsStore() override;
  JsonDefaultsStore(const JsonDefaultsStore&) = delete;
  JsonDefaultsStore& operator=(const JsonDefaultsStore&) = delete;

  // The user's defaults file.
  static std::filesystem::path defaultLocation();

  void registerDefaults(const std::map<std::string, DefaultsValue>& defaults) override;
  std::optional<DefaultsValue> value(const std::string& key) const override;
  void set(const std::string& key, const DefaultsValue& value) override;
  std::optional<std::string> lastWriteFailure() const override;
  void finishWrites() override;
  // Another domain's file lies beside this store's folder: <config>/<name>/defaults.json.
  std::optional<std::map<std::string, DefaultsValue>> persistentDomain(
      const std::string& name) const override;

 private:
  // How long a write waits for another process's write; past it, the store's own thread waits
  // on and writes.
  static constexpr std::chrono::milliseconds kWriterPatience{2000};
  // How long the store's thread waits for the lock at a time before it looks again.
  static constexpr std::chrono::hours kWaitingWriterPatience{24};

  void load();
  // Sets the unreadable file aside for the user, under a name no other file has, saying so
  // with `consequence`; whether it is gone from the path.
  bool setAside(const std::string& problem, const std::string& consequence) const;
  // The settings to write the keys onto: the file as it is now, or, when it cannot be read,
  // those in memory (nothing when it cannot even be set aside). mutex_ held.
  std::optional<nlohmann::json> currentSettings() const;
  std::filesystem::path lockFile() const;
  // Writes the keys of `unwritten_` onto the file as it is now; whether they reached it.
  // mutex_ held, and the lock (or none could be had).
  bool writeUnwritten();
  // Hands the keys of `unwritten_` to the store's thread, which waits for the lock. mutex_ held.
  void writeOnceTheLockIsFree();
  void waitForTheLockAndWrite(std::stop_token stop);
  // The failure log's line for keys that could not be written, `why`.
  void noteUnwritten(const std::string& why) const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::json stored_ = nlohmann::json::object();  // guarded by mutex_
  std::map<std::string, DefaultsValue> registered_;   // guarded by mutex_
  std::optional<std::string> lastWriteFailure_;       // guarded by mutex_
  // Keys set whose value has not reached the file yet (a failed write, or one waiting for the
  // lock); guarded by mutex_.
  std::set<std::string> unwritten_;
  // The store's thread is waiting for the lock to write `unwritten_`; guarded by mutex_.
  bool waitingForLock_ = false;
  std::jthread lockWaiter_;  // guarded by mutex_
};

}  // namespace mivora
