#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/runtime/Date.h"

namespace mivora {

// The file this user's processes share naming the storages judged waiting: each mount point
// with the path its look reads and since when it waits (a JSON list of
// `[mountPoint, lookAt, sinceMs]`). Read, changed and written whole, one process at a time
// (under the lock of `<file>.lock`); a storage no longer mounted is left out.
class WaitingStorageRecord {
 public:
  // How long a change waits for another process's before it is made without the lock (a
  // holder stopped): a change is a small write, and a judge may wait on it.
  static constexpr std::chrono::milliseconds kLockPatience{2000};

  // Each storage with the path its look reads and since when it waits.
  using Storages = std::map<std::string, std::pair<std::string, Date>>;

  // The program's record, in its state folder.
  static std::filesystem::path programFile();

  explicit WaitingStorageRecord(std::filesystem::path file,
                                std::chrono::milliseconds lockPatience = kLockPatience);

  // What the file names; nothing of what it cannot read.
  Storages read() const;
  // Names `storage` waiting since `since`, looked at at `lookAt`; or takes it out when `since`
  // is nothing.
  void update(const std::string& storage, const std::string& lookAt,
              std::optional<Date> since) const;

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds lockPatience_;
};

}  // namespace mivora
