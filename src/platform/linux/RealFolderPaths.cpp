#include "platform/linux/RealFolderPaths.h"

#include <condition_variable>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/UserStorage.h"

namespace mivora {

namespace fs = std::filesystem;

struct RealFolderPaths::Resolution {
  Clock::time_point started = Clock::now();
  std::mutex mutex;
  std::condition_variable ended;
  bool hasEnded = false;           // guarded by mutex
  std::optional<fs::path> real;    // guarded by mutex; none: the folder could not be found

  // The real path once worked out: nothing while under way, or when the folder was not found.
  std::pair<bool, std::optional<fs::path>> outcome() {
    std::lock_guard lock(mutex);
    return {hasEnded, real};
  }
};

std::shared_ptr<RealFolderPaths::Resolution> RealFolderPaths::start(const fs::path& folder) {
  auto resolution = std::make_shared<Resolution>();
  // Detached: on storage that stopped answering the look returns only once the storage does.
  std::thread([resolution, folder] {
    const UserStorage::Answer<std::string> real = UserStorage::shared()->canonical(folder);
    std::lock_guard lock(resolution->mutex);
    resolution->hasEnded = true;
    if (real.value) resolution->real = fs::path(*real.value);
    resolution->ended.notify_all();
  }).detach();
  return resolution;
}

fs::path RealFolderPaths::of(const fs::path& folder) {
  std::shared_ptr<Resolution> resolution;
  bool waits = false;
  {
    std::lock_guard lock(mutex_);
    // On storage judged waiting nothing is asked: the folder is taken as last known.
    if (UserStorage::shared()->waits(folder.string())) {
      const auto known = known_.find(folder);
      return known != known_.end() ? known->second : folder;
    }
    std::shared_ptr<Resolution>& latest = latest_[folder];
    if (!latest) {
      latest = start(folder);
      waits = true;
    } else if (latest->outcome().first && Clock::now() - latest->started >= kRefreshAfter) {
      latest = start(folder);
      waits = !known_.contains(folder);
    }
    resolution = latest;
  }
  if (waits) {
    std::unique_lock lock(resolution->mutex);
    resolution->ended.wait_for(lock, wait_, [&] { return resolution->hasEnded; });
  }
  const auto [hasEnded, real] = resolution->outcome();
  std::lock_guard lock(mutex_);
  if (hasEnded) {
    if (real) {
      known_[folder] = *real;
    } else {
      known_.erase(folder);  // gone, or not reachable: taken as written
    }
  }
  const auto known = known_.find(folder);
  return known != known_.end() ? known->second : folder;
}

}  // namespace mivora
