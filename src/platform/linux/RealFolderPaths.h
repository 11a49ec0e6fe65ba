#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace mivora {

// The real path of a folder (its links and ".." resolved), so that one real folder is read
// once whatever names lead to it. Worked out on a thread of its own and kept: a caller waits for
// it at most `wait`, and meanwhile, or while the folder is missing, takes the folder as written.
// A folder on storage that stopped answering thus costs one caller one wait (none once its
// storage is judged waiting: it is then taken as last known, and not asked about); a known path is worked out again, without a wait, once it is
// `kRefreshAfter` old, so that a link pointed elsewhere is followed. Any thread.
class RealFolderPaths {
 public:
  static constexpr std::chrono::seconds kRefreshAfter{2};

  explicit RealFolderPaths(std::chrono::milliseconds wait = std::chrono::milliseconds(250))
      : wait_(wait) {}

  // `folder` is absolute and lexically normal.
  std::filesystem::path of(const std::filesystem::path& folder);

 private:
  using Clock = std::chrono::steady_clock;
  struct Resolution;

  // Starts working out the folder's real path; returns the resolution to wait on.
  static std::shared_ptr<Resolution> start(const std::filesystem::path& folder);

  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  // Per folder, the latest resolution started, and the latest that found the folder.
  std::map<std::filesystem::path, std::shared_ptr<Resolution>> latest_;  // guarded by mutex_
  std::map<std::filesystem::path, std::filesystem::path> known_;          // guarded by mutex_
};

}  // namespace mivora
