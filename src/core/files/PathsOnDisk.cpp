#include "core/files/PathsOnDisk.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files/CanonicalPaths.h"
#include "platform/StorageJudge.h"

namespace mivora {
namespace {

// The storages a search's look has not come back from, in every search of the process.
struct Unanswered {
  std::mutex mutex;
  std::set<std::string> storages;  // guarded by mutex
};

Unanswered& unanswered() {
  static auto* const storages = new Unanswered();  // looks left behind may outlive statics
  return *storages;
}

bool isUnanswered(const std::string& storage) {
  Unanswered& all = unanswered();
  std::lock_guard lock(all.mutex);
  return all.storages.contains(storage);
}

}  // namespace

// One look, shared by the search and the thread that does it.
struct PathsOnDisk::Look {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;       // guarded by mutex
  bool waited = false;     // guarded by mutex; the judge passed it over or gave up on it
  bool leftBehind = false;  // guarded by mutex; the search no longer waits for it
  std::string storage;
  std::optional<std::string> found;  // guarded by mutex
};

// The thread a search's looks run on, one at a time; it ends once closed and idle.
class PathsOnDisk::Checker {
 public:
  // Nothing when no thread is to be had.
  static std::shared_ptr<Checker> start() {
    auto checker = std::make_shared<Checker>();
    try {
      std::thread([state = checker->state_] { serve(*state); }).detach();
    } catch (const std::system_error&) {
      return nullptr;
    }
    return checker;
  }

  ~Checker() {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    state_->changed.notify_all();
  }

  void post(std::function<void()> job) {
    std::lock_guard lock(state_->mutex);
    state_->job = std::move(job);
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;  // guarded by mutex
    bool closing = false;       // guarded by mutex
  };

  static void serve(State& state) {
    std::unique_lock lock(state.mutex);
    while (true) {
      state.changed.wait(lock, [&] { return state.job || state.closing; });
      if (!state.job) return;
      std::function<void()> job = std::exchange(state.job, nullptr);
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

PathsOnDisk::PathsOnDisk(std::shared_ptr<StorageJudge> judge)
    : judge_(judge ? std::move(judge) : StorageJudge::shared()),
      cache_(std::make_shared<CanonicalPaths>()) {}

PathsOnDisk::~PathsOnDisk() = default;

std::optional<std::string> PathsOnDisk::canonical(const std::string& path) {
  return lookAt(path, Kind::canonical);
}

bool PathsOnDisk::exists(const std::string& path) {
  return lookAt(path, Kind::exists).has_value();
}

std::optional<std::string> PathsOnDisk::lookAt(const std::string& path, Kind kind) {
  if (judge_->waits(path)) return path;
  if (!mounts_) mounts_ = StorageJudge::mountTable();
  const std::string storage = StorageJudge::storageOf(path, *mounts_);
  if (givenUp_.contains(storage)) return path;
  if (isUnanswered(storage)) return givenUp(storage, path);
  if (!checker_) checker_ = Checker::start();

  auto look = std::make_shared<Look>();
  look->storage = storage;
  // Owns all it touches: it may run on after the search has gone.
  auto job = [judge = judge_, cache = cache_, look, path, kind] {
    auto found = std::make_shared<std::optional<std::string>>();
    const auto read = [cache, found, path, kind] {
      if (kind == Kind::canonical) {
        *found = cache->canonical(path);
      } else {
        std::error_code error;
        if (std::filesystem::exists(path, error)) *found = path;
      }
    };
    const bool waited = judge->attempt(path, read) == StorageJudge::Answer::waits;
    bool leftBehind = false;
    {
      std::lock_guard lock(look->mutex);
      look->done = true;
      look->waited = waited;
      if (!waited) look->found = *found;
      leftBehind = look->leftBehind;
    }
    look->ended.notify_all();
    if (!leftBehind) return;
    Unanswered& all = unanswered();
    std::lock_guard lock(all.mutex);
    all.storages.erase(look->storage);
  };
  if (!checker_) {
    job();  // no thread to be had: looked at here, where the wait cannot be left
  } else {
    checker_->post(std::move(job));
  }

  std::unique_lock lock(look->mutex);
  if (!look->ended.wait_for(lock, kPatience, [&] { return look->done; })) {
    {
      // Marked before the look may end, so its end always finds the mark to take away.
      Unanswered& all = unanswered();
      std::lock_guard marking(all.mutex);
      all.storages.insert(storage);
    }
    look->leftBehind = true;
    lock.unlock();
    checker_.reset();  // its thread ends once the look returns
    cache_ = std::make_shared<CanonicalPaths>();
    givenUp_.insert(storage);
    return path;
  }
  if (look->waited) {
    lock.unlock();
    cache_ = std::make_shared<CanonicalPaths>();  // the judge's thread may still be in it
    givenUp_.insert(storage);
    return path;
  }
  return look->found;
}

std::optional<std::string> PathsOnDisk::givenUp(const std::string& storage,
                                                const std::string& path) {
  givenUp_.insert(storage);
  return path;
}

}  // namespace mivora
