#include "core/files/PathsOnDisk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/CanonicalPaths.h"
#include "platform/StorageJudge.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// The looks after a search still queued or under way, per storage, in every search of the
// process: they are made by one search at a time per storage, so a storage that stopped
// answering holds at most one of its threads.
struct LateLooks {
  std::mutex mutex;
  std::map<std::string, int> queued;  // guarded by mutex; queued and not ended
};

LateLooks& lateLooks() {
  static auto* const looks = new LateLooks();  // looks left behind may outlive statics
  return *looks;
}

// The paths a check answered gone, in every search of the process: one whose storage is
// answered by name is left out rather than shown. Forgotten once a check finds the path again;
// the oldest forgotten first beyond `kMost`.
class AnsweredGone {
 public:
  static constexpr std::size_t kMost = 4096;

  // Whether it was not known gone before.
  bool add(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!paths_.insert(path).second) return false;
    order_.push_back(path);
    if (order_.size() > kMost) {
      paths_.erase(order_.front());
      order_.pop_front();
    }
    return true;
  }
  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (paths_.erase(path) > 0) std::erase(order_, path);
  }
  bool contains(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;     // guarded by mutex_
  std::deque<std::string> order_;   // guarded by mutex_; as they were added
};

// Those told of the paths shown by name that a check found gone.
struct GoneListeners {
  using Heard = std::function<void(const std::string&)>;
  std::mutex mutex;
  std::vector<std::weak_ptr<Heard>> listeners;  // guarded by mutex
};

GoneListeners& goneListeners() {
  static auto* const listeners = new GoneListeners();  // looks left behind may outlive statics
  return *listeners;
}

void tellFoundGone(const std::string& path) {
  std::vector<std::shared_ptr<GoneListeners::Heard>> listening;
  {
    GoneListeners& all = goneListeners();
    std::lock_guard lock(all.mutex);
    for (const auto& listener : all.listeners) {
      if (auto alive = listener.lock()) listening.push_back(std::move(alive));
    }
  }
  for (const auto& listener : listening) (*listener)(path);
}

AnsweredGone& answeredGone() {
  static auto* const gone = new AnsweredGone();  // looks left behind may outlive statics
  return *gone;
}

// What a look at `path` that did not resolve it finds there.
struct Unresolved {
  int error = 0;             // the error met; 0 when it is simply not there
  bool thereAfterAll = false;  // a file or folder is there (the share's cache answered what the
                               // look could not): not known gone
};

Unresolved unresolvedAt(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  StorageJudge::callAnswered();
  if (!error && status.type() != fs::file_type::not_found) {
    // A link that leads nowhere is gone as the index sees it.
    return {.thereAfterAll = status.type() != fs::file_type::symlink};
  }
  return {.error = error.value() == ENOENT || error.value() == ENOTDIR ? 0 : error.value()};
}

}  // namespace

// One look, shared by the search and the thread that does it.
struct PathsOnDisk::Look {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;       // guarded by mutex
  bool waited = false;     // guarded by mutex; the judge passed it over or gave up on it
  bool late = false;  // a look after the search, counted in `LateLooks`
  bool shownByName = false;  // guarded by mutex; its search did not wait for it
  std::string storage;       // guarded by mutex; where its path lands
  std::optional<std::string> found;  // guarded by mutex
};

// The thread a search's looks run on, one after another; it ends once closed and idle, after
// the looks still queued (those of paths shown by name, whose answers later searches use).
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
    state_->jobs.push_back(std::move(job));
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;  // guarded by mutex
    bool closing = false;                    // guarded by mutex
  };

  static void serve(State& state) {
    std::unique_lock lock(state.mutex);
    while (true) {
      state.changed.wait(lock, [&] { return !state.jobs.empty() || state.closing; });
      if (state.jobs.empty()) return;
      std::function<void()> job = std::move(state.jobs.front());
      state.jobs.pop_front();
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

std::shared_ptr<void> PathsOnDisk::listenToPathsFoundGone(
    std::function<void(const std::string&)> heard) {
  auto listener = std::make_shared<GoneListeners::Heard>(std::move(heard));
  GoneListeners& all = goneListeners();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.listeners, [](const auto& kept) { return kept.expired(); });
  all.listeners.push_back(listener);
  return listener;
}

std::optional<std::string> PathsOnDisk::canonical(const std::string& path) {
  return lookAt(path, Kind::canonical);
}

bool PathsOnDisk::exists(const std::string& path) {
  return lookAt(path, Kind::exists).has_value();
}

std::optional<std::string> PathsOnDisk::byName(const std::string& path) {
  if (answeredGone().contains(path)) return std::nullopt;
  return path;
}

std::function<void()> PathsOnDisk::lookJob(std::shared_ptr<Look> look, const std::string& path,
                                           Kind kind,
                                           std::shared_ptr<CanonicalPaths> cache) const {
  // Owns all it touches: it may run on after the search has gone.
  return [judge = judge_, cache = std::move(cache), look, path, kind] {
    struct Found {
      std::optional<std::string> path;
      int error = 0;
      std::optional<std::string> failedAt;  // where its storage failed
    };
    auto found = std::make_shared<Found>();
    const auto read = [cache, found, path, kind] {
      if (kind == Kind::canonical) {
        found->path = cache->canonical(path);
        StorageJudge::callAnswered();
      } else {
        std::error_code error;
        if (fs::exists(path, error)) found->path = path;
        StorageJudge::callAnswered();
      }
      if (found->path) return;
      const Unresolved unresolved = unresolvedAt(path);
      if (unresolved.thereAfterAll) {
        found->path = path;  // shown by its name
        return;
      }
      found->error = unresolved.error;
      found->failedAt = StorageJudge::failingStorageAt(path, found->error);
    };
    const auto started = std::chrono::steady_clock::now();
    bool waited = judge->attempt(path, read) == StorageJudge::Answer::waits;
    const bool inTime = std::chrono::steady_clock::now() - started < judge->quickWait();
    bool newlyGone = false;
    if (!waited && found->failedAt) {
      // Not known gone: its storage failed. The judge passes that storage over from now on.
      judge->noteFailed(*found->failedAt, found->error);
      waited = true;
    } else if (!waited && !found->path && found->error == 0) {
      newlyGone = answeredGone().add(path);
    } else if (!waited && found->path) {
      answeredGone().forget(path);
    }
    bool foundGoneAfterItsSearch = false;
    std::string storage;
    {
      std::lock_guard lock(look->mutex);
      look->done = true;
      look->waited = waited;
      if (!waited) look->found = found->path;
      foundGoneAfterItsSearch = look->shownByName && newlyGone;
      storage = look->storage;
    }
    look->ended.notify_all();
    if (foundGoneAfterItsSearch) tellFoundGone(path);
    // Answering in time again, or passed over by everyone from now on.
    judge->noteQuickAnswer(storage, waited || inTime);
    if (!look->late) return;
    LateLooks& all = lateLooks();
    std::lock_guard lock(all.mutex);
    if (--all.queued[storage] == 0) all.queued.erase(storage);
  };
}

std::optional<std::string> PathsOnDisk::lookAt(const std::string& path, Kind kind) {
  if (judge_->waits(path)) return byName(path);
  std::string storage = judge_->storageReached(path);
  if (givenUp_.contains(storage) || judge_->answersSlowly(storage))
    return givenUp(storage, path, kind);
  if (!checker_) checker_ = Checker::start();

  auto look = std::make_shared<Look>();
  look->storage = storage;
  std::function<void()> job = lookJob(look, path, kind, cache_);
  if (!checker_) {
    job();  // no thread to be had: looked at here, where the wait cannot be left
  } else {
    checker_->post(std::move(job));
  }

  const std::chrono::steady_clock::duration patience = patienceFor(storage);
  const auto began = std::chrono::steady_clock::now();
  std::unique_lock lock(look->mutex);
  const bool ended = look->ended.wait_for(lock, patience, [&] { return look->done; });
  const auto took = std::chrono::steady_clock::now() - began;
  waitedOn_[storage] += took;
  waited_ += took;
  // A look cut short by the search's own bound is not judged here: its end tells.
  const bool judged = !ended && patience >= judge_->quickWait();
  if (judged) {
    // The storage it waits on, which a link on its way may make other than its name tells (a
    // link in the home onto a share): that one is taken for slow, not the home.
    lock.unlock();
    storage = judge_->findStorage(path);
    lock.lock();
  }
  if (!look->done) {
    // Told while the look cannot end, so what its end tells (in time or not) always comes after.
    look->storage = storage;
    if (judged) judge_->noteQuickAnswer(storage, false);
    look->shownByName = true;
    lock.unlock();
    cache_ = std::make_shared<CanonicalPaths>();
    // Its thread waits with the look: the paths shown by name on that storage are looked at
    // after it there, and the looks at other storages go to a thread of their own.
    lateCheckers_[storage] = std::move(checker_);
    givenUp_.insert(storage);
    return byName(path);
  }
  if (look->waited) {
    lock.unlock();
    cache_ = std::make_shared<CanonicalPaths>();  // the judge's thread may still be in it
    givenUp_.insert(judge_->storageReached(path));
    return byName(path);
  }
  return look->found;
}

// What is left of the search's waits on `storage`, and in all; `kAtOnce` once they are spent.
std::chrono::steady_clock::duration PathsOnDisk::patienceFor(const std::string& storage) const {
  const auto onStorage = waitedOn_.find(storage);
  const std::chrono::steady_clock::duration waitedOnStorage =
      onStorage == waitedOn_.end() ? std::chrono::steady_clock::duration{} : onStorage->second;
  return std::max<std::chrono::steady_clock::duration>(
      std::min<std::chrono::steady_clock::duration>(judge_->quickWait() - waitedOnStorage,
                                                    kSearchWait - waited_),
      kAtOnce);
}

// Shown by its name; its look is queued behind the one left behind, so its answer reaches the
// later searches (a path it finds gone is left out of them), unless another search's looks on
// that storage have not ended yet.
std::optional<std::string> PathsOnDisk::givenUp(const std::string& storage,
                                                const std::string& path, Kind kind) {
  givenUp_.insert(storage);
  if (lateLooks_ >= kLateLooks || judge_->waits(path)) return byName(path);
  std::shared_ptr<Checker>& checker = lateCheckers_[storage];
  if (!checker) checker = Checker::start();
  if (!checker) return byName(path);  // no thread to be had
  {
    LateLooks& all = lateLooks();
    std::lock_guard lock(all.mutex);
    int& queued = all.queued[storage];
    if (queued > 0 && !looksAfter_.contains(storage)) return byName(path);
    ++queued;
  }
  looksAfter_.insert(storage);
  ++lateLooks_;
  auto look = std::make_shared<Look>();
  look->storage = storage;
  look->late = true;
  look->shownByName = true;
  // A cache of its own: the judge may leave a look on a thread that goes on with it.
  checker->post(lookJob(look, path, kind, std::make_shared<CanonicalPaths>()));
  return byName(path);
}

}  // namespace mivora
