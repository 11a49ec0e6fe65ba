#include "platform/StorageJudge.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "platform/Paths.h"
#include "platform/linux/HelperPrograms.h"
#include "platform/linux/MountTable.h"
#include "platform/linux/StorageLooks.h"
#include "platform/linux/StoragePlaces.h"
#include "platform/linux/StorageWorkers.h"
#include "platform/linux/WaitingStorageRecord.h"

namespace mivora {

// What looks and abandoned work reach the judge through: null once the judge is gone.
struct StorageJudgeLink {
  std::mutex mutex;
  std::condition_variable gone;   // with mutex: the judge went
  StorageJudge* judge = nullptr;  // guarded by mutex
  // Storages a helper looks at whose call left waiting returned: looked at again at once.
  std::set<std::string> lookNow;  // guarded by mutex
};

namespace {

using Clock = std::chrono::steady_clock;

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Processor time and run state of a thread of this process; nothing once it has gone.
struct ThreadProgress {
  char state = '?';
  unsigned long long ticks = 0;
};

std::optional<ThreadProgress> progressOf(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t end = line.rfind(')');  // the thread's name may hold anything
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(end + 1));
  ThreadProgress progress;
  std::string skipped;
  fields >> progress.state;
  for (int field = 4; field <= 13; ++field) fields >> skipped;
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  progress.ticks = user + system;
  return progress;
}

// This thread's id, asked of the kernel once.
pid_t currentThread() {
  thread_local const pid_t thread = ::gettid();
  return thread;
}

// The attempt whose work runs on this thread; null outside an attempt.
struct AttemptHere {
  std::atomic<Clock::rep>* callAnsweredAt;  // when a call of it last returned (clock ticks)
  std::atomic<int>* elsewhereUnderWay;      // attempts of its work on other storage, waited for
  std::string_view path;
  StoragePlaces* places;            // the judge's, kept alive by the work
  std::vector<std::string> mounts;  // read at its first attempt within; this thread's alone
};
thread_local AttemptHere* attemptHere = nullptr;

std::vector<std::string> mountPoints() { return MountTable::read(); }

// A mount point is never a link: it is not asked, so a share's root that does not answer holds
// no step before it.
StoragePlaces::Step stepAmong(const std::vector<std::string>& mounts, const std::string& step) {
  return std::ranges::find(mounts, step) != mounts.end() ? StoragePlaces::Step::folder
                                                         : StoragePlaces::Step::ask;
}

std::string errorText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace

struct StorageJudge::Work {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;                   // guarded by mutex
  std::optional<std::string> storage;  // guarded by mutex; set once abandoned and judged
  std::optional<std::string> path;     // guarded by mutex; set once abandoned on own storage
  std::atomic<pid_t> thread{0};
  std::atomic<Clock::rep> callAnsweredAt{0};  // steady clock ticks; 0 before the first call
  std::atomic<int> elsewhereUnderWay{0};        // its attempts on other storage under way
};

StorageJudge::StorageJudge() : StorageJudge(Options{}) {}

StorageJudge::StorageJudge(Options options)
    : options_(options),
      link_(std::make_shared<StorageJudgeLink>()),
      workers_(std::make_shared<StorageWorkers>()),
      looks_(std::make_shared<StorageLooks>()),
      places_(std::make_shared<StoragePlaces>()) {
  link_->judge = this;
  if (options_.sharedRecord) readSharedRecord();
}

StorageJudge::~StorageJudge() {
  workers_->close();
  {
    std::lock_guard lock(link_->mutex);
    link_->judge = nullptr;
  }
  link_->gone.notify_all();
  looks_->endAll();
}

const std::shared_ptr<StorageJudge>& StorageJudge::shared() {
  // Never destroyed: threads left to the kernel may still report to it while statics end.
  static const auto* const judge = new std::shared_ptr<StorageJudge>(
      std::make_shared<StorageJudge>(
          Options{.sharedRecord = WaitingStorageRecord::programFile().string(),
                  .ownStateFolder = paths::xdgStateHome().string()}));
  return *judge;
}

StorageJudge::Answer StorageJudge::attempt(std::string_view path, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (waitingStorageHolding(path) || leftWaitingAtOrAbove(path)) return Answer::waits;
  }
  if (AttemptHere* const outer = attemptHere) {
    if (outer->mounts.empty()) outer->mounts = mountPoints();
    if (holderOf(places_->known(path), outer->mounts) ==
        holderOf(places_->known(outer->path), outer->mounts)) {
      // Already within an attempt's work on the same storage (a folder's listing that reads a
      // file of it): run here, judged with the work around it, its end one call that answered.
      // Handed to another thread, the work around it would wait without a call returning, and
      // be judged stuck for it.
      work();
      callAnswered();
      return Answer::answered;
    }
    // Work on other storage is judged on its own: the work around it waits for the judgement
    // and is not charged for the wait.
    attemptHere = nullptr;
    outer->elsewhereUnderWay->fetch_add(1);
    const Answer answer = attempt(path, std::move(work));
    outer->callAnsweredAt->store(Clock::now().time_since_epoch().count(),
                                 std::memory_order_relaxed);
    outer->elsewhereUnderWay->fetch_sub(1);
    attemptHere = outer;
    return answer;
  }
  auto state = std::make_shared<Work>();
  const auto ended = [state, link = link_] {
    std::optional<std::string> abandonedOn;
    std::optional<std::string> abandonedAt;
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      abandonedOn = state->storage;
      abandonedAt = state->path;
    }
    state->ended.notify_all();
    if (!abandonedOn && !abandonedAt) return;
    std::lock_guard lock(link->mutex);
    if (!link->judge) return;
    if (abandonedOn) link->judge->workReturned(*abandonedOn, Date::clock::now());
    if (abandonedAt) link->judge->pathReturned(*abandonedAt);
  };
  // Beyond the threads kept for it, work is passed over: not the storage's fault, not judged.
  const bool runs = workers_->run(
      {.work =
           [state, work = std::move(work), path = std::string(path), places = places_] {
             state->thread = currentThread();
             AttemptHere here{.callAnsweredAt = &state->callAnsweredAt,
                              .elsewhereUnderWay = &state->elsewhereUnderWay,
                              .path = path,
                              .places = places.get()};
             AttemptHere* const outer = std::exchange(attemptHere, &here);
             work();
             attemptHere = outer;
           },
       .ended = ended});
  if (!runs) return Answer::waits;

  // Judged by its calls where the work tells of them (`callAnswered`): it is waited for while
  // one returned within the patience, however long the whole takes. Else by its thread: not
  // started yet, running, or gaining processor time, the machine is busy and the storage is
  // not to blame, up to the longest wait (counted from its last call that returned).
  Clock::time_point longest = Clock::now() + options_.longestWait;
  Clock::time_point deadline = Clock::now() + options_.patience;
  std::optional<ThreadProgress> before;
  std::unique_lock lock(state->mutex);
  while (!state->ended.wait_until(lock, deadline, [&] { return state->done; })) {
    const Clock::time_point now = Clock::now();
    if (state->elsewhereUnderWay.load() > 0) {
      // Waiting for its work's attempt on other storage, which is judged on its own.
      longest = std::max(longest, now + options_.longestWait);
      deadline = now + options_.patience;
      continue;
    }
    const Clock::rep lastCall = state->callAnsweredAt.load(std::memory_order_relaxed);
    if (lastCall != 0) {
      const Clock::time_point lastCallAt{Clock::duration(lastCall)};
      longest = std::max(longest, lastCallAt + options_.longestWait);
      if (lastCallAt + options_.patience > now) {
        deadline = lastCallAt + options_.patience;
        continue;
      }
    }
    if (now >= longest) break;
    const pid_t thread = state->thread;
    const std::optional<ThreadProgress> progress =
        thread != 0 ? progressOf(thread) : std::optional<ThreadProgress>();
    const bool progressing = thread == 0 || (progress && progress->state == 'R') ||
                             (progress && before && progress->ticks > before->ticks);
    if (!progressing) break;
    before = progress;
    deadline = std::min(now + options_.patience, longest);
  }
  if (state->done) return Answer::answered;
  const std::string storage = findStorage(path);
  // The storage holding the program's own state is never judged: this path alone (and what lies
  // below it) is passed over until its work returns, the rest of the home is not.
  if (isOwnStorage(storage)) {
    std::lock_guard judged(mutex_);
    state->path = std::string(path);
    ++leftWaiting_[std::string(path)];
    return Answer::waits;
  }
  bool added = false;
  {
    // Judged waiting before the work may report its return: that report takes state->mutex
    // first and lets it go before it takes mutex_, so holding both here cannot deadlock.
    std::lock_guard judged(mutex_);
    state->storage = storage;
    auto [found, isNew] =
        waiting_.try_emplace(storage, Storage{.lookAt = std::string(path),
                                              .since = Date::clock::now(),
                                              .lookUnderWay = true});
    if (!isNew) found->second.lookUnderWay = true;
    added = isNew;
  }
  lock.unlock();
  if (added) {
    updateSharedRecord(storage, std::string(path), Date::clock::now());
    const long long waited = options_.patience.count();
    const std::string duration = waited % 1000 == 0 ? std::to_string(waited / 1000) + " s"
                                                    : std::to_string(waited) + " ms";
    FailureReport::shared().note(
        kReportName, "the storage at " + storage + " did not answer for " + duration + " (at " +
                         std::string(path) +
                         "): what lies on it is found by its name, and read once it answers");
  }
  return Answer::waits;
}

bool StorageJudge::isOwnStorage(const std::string& storage) const {
  return options_.ownStateFolder && storageOf(*options_.ownStateFolder) == storage;
}

bool StorageJudge::waits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return waitingStorageHolding(path) != nullptr;
}

bool StorageJudge::anyWaiting() const {
  std::lock_guard lock(mutex_);
  return !waiting_.empty();
}

std::vector<StorageJudge::Waiting> StorageJudge::waiting() const {
  std::lock_guard lock(mutex_);
  std::vector<Waiting> all;
  for (const auto& [storage, state] : waiting_)
    all.push_back({.storage = storage, .lookAt = state.lookAt, .since = state.since});
  return all;
}

void StorageJudge::noteWaiting(const std::string& storage, const std::string& lookAt,
                               Date since) {
  const std::vector<std::string> points = mountPoints();
  if (std::ranges::find(points, storage) == points.end() || isOwnStorage(storage)) return;
  std::string lookAtNow;
  bool recordNow = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto answeredAt = lastAnswered_.find(storage);
        answeredAt != lastAnswered_.end() && answeredAt->second >= since)
      return;
    auto [found, isNew] = waiting_.try_emplace(storage, Storage{.lookAt = lookAt, .since = since});
    Storage& state = found->second;
    state.since = std::min(state.since, since);
    if (std::exchange(state.lookUnderWay, true)) return;
    lookAtNow = state.lookAt;
    if (isNew) recordNow = true;
  }
  if (recordNow) updateSharedRecord(storage, lookAtNow, since);
  startLook(storage, lookAtNow);
  std::unique_lock lock(mutex_);
  answeredChanged_.wait_for(lock, options_.lookGrace,
                            [&] { return !waiting_.contains(storage); });
}

void StorageJudge::noteRecorded() {
  if (!options_.sharedRecord) return;
  for (const auto& [storage, state] : WaitingStorageRecord(*options_.sharedRecord).read())
    noteWaiting(storage, state.first, state.second);
}

void StorageJudge::noteStalled(std::string_view path) {
  const std::string storage = findStorage(path);
  if (isOwnStorage(storage)) return;
  std::string lookAtNow;
  std::optional<Date> since;  // set when newly judged
  {
    std::lock_guard lock(mutex_);
    auto [found, isNew] = waiting_.try_emplace(
        storage, Storage{.lookAt = std::string(path), .since = Date::clock::now()});
    Storage& state = found->second;
    if (std::exchange(state.lookUnderWay, true)) return;
    lookAtNow = state.lookAt;
    if (isNew) since = state.since;
  }
  if (since) updateSharedRecord(storage, lookAtNow, *since);
  startLook(storage, lookAtNow);
}

bool StorageJudge::noteFailed(std::string_view path, int error) {
  if (!isStorageFailure(error)) return false;
  const std::string storage = findStorage(path);
  if (isOwnStorage(storage)) return false;
  bool added = false;
  std::string lookAtNow;
  {
    std::lock_guard lock(mutex_);
    auto [found, isNew] = waiting_.try_emplace(
        storage, Storage{.lookAt = std::string(path), .since = Date::clock::now()});
    added = isNew;
    if (!std::exchange(found->second.lookUnderWay, true)) lookAtNow = found->second.lookAt;
  }
  if (added) {
    updateSharedRecord(storage, std::string(path), Date::clock::now());
    FailureReport::shared().note(
        kReportName, "the storage at " + storage + " failed (" + errorText(error) + ", at " +
                         std::string(path) +
                         "): what lies on it is kept as it was, and read once it answers");
  }
  if (!lookAtNow.empty()) startLook(storage, lookAtNow, options_.lookAgain);
  return true;
}

bool StorageJudge::isStorageFailure(int error) {
  switch (error) {
    case EIO:
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ETIMEDOUT:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ECOMM:
    case EREMOTEIO:
    case ENOLINK:
    case ENOMEDIUM:
    case ESHUTDOWN:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> StorageJudge::failingStorageAt(std::string_view path, int error) {
  if (!isStorageFailure(error)) return std::nullopt;
  if (error != EIO) return std::string(path);
  // Within an attempt the links on its way are followed here, judged with the work: the root
  // asked is the one of the storage the path reaches.
  std::string reached(path);
  if (AttemptHere* const here = attemptHere) {
    const std::vector<std::string> mounts = mountPoints();
    here->places->follow(
        path, [&mounts](const std::string& step) { return stepAmong(mounts, step); },
        &StorageJudge::callAnswered);
    reached = here->places->known(path);
  }
  const std::string root = storageOf(reached);
  if (root == reached) return root;
  struct stat status {};
  const bool rootAnswers = ::stat(root.c_str(), &status) == 0;
  const int rootError = errno;
  callAnswered();
  if (rootAnswers || !isStorageFailure(rootError)) return std::nullopt;
  return root;
}

// The look runs on a thread of its own, which waits for the helper (a wait a signal ends), and
// ends once the storage answered or the judge went.
void StorageJudge::startLook(const std::string& storage, const std::string& lookAt,
                             std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(mutex_);
    if (!looking_.insert(storage).second) return;  // one look at a storage at a time
  }
  const auto lookUntilAnswered = [storage, lookAt, delay, again = options_.lookAgain,
                                  link = link_, looks = looks_] {
    // Waits `length`, less when a call left waiting on the storage returned; false once the
    // judge went.
    bool callReturned = false;
    const auto pause = [&link, &storage, &callReturned](std::chrono::milliseconds length) {
      std::unique_lock lock(link->mutex);
      link->gone.wait_for(lock, length, [&] {
        return link->judge == nullptr || link->lookNow.contains(storage);
      });
      callReturned = link->lookNow.erase(storage) > 0;
      return link->judge != nullptr;
    };
    if (delay.count() > 0 && !pause(delay)) return;
    while (true) {
      const StorageLooks::Seen seen = looks->look(lookAt);
      // Without a helper, a call that returned is all that tells the storage answers.
      if (seen == StorageLooks::Seen::answered ||
          (seen == StorageLooks::Seen::noHelper && callReturned))
        break;
      if (!pause(again)) return;
    }
    std::lock_guard lock(link->mutex);
    if (link->judge) link->judge->lookEnded(storage);
  };
  try {
    std::thread(lookUntilAnswered).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the storage stays passed over in this process.
    std::lock_guard lock(mutex_);
    looking_.erase(storage);
  }
}

std::optional<std::string> StorageJudge::lookProgram() {
  const std::optional<std::filesystem::path> found = HelperPrograms::find(kLookProgramName);
  return found ? std::optional(found->string()) : std::nullopt;
}

void StorageJudge::callAnswered() {
  if (AttemptHere* const here = attemptHere)
    here->callAnsweredAt->store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void StorageJudge::answered(const std::string& storage, Date when) {
  bool wasWaiting = false;
  {
    std::lock_guard lock(mutex_);
    lastAnswered_[storage] = when;
    wasWaiting = waiting_.erase(storage) > 0;
    if (wasWaiting) answeredSinceAsked_ = true;
    answeredChanged_.notify_all();
  }
  if (wasWaiting) updateSharedRecord(storage, {}, std::nullopt);
}

void StorageJudge::workReturned(const std::string& storage, Date when) {
  {
    std::lock_guard lock(mutex_);
    if (looking_.contains(storage)) {
      // The helper tells whether it answers: the call may have returned with an error.
      link_->lookNow.insert(storage);
      link_->gone.notify_all();
      return;
    }
  }
  answered(storage, when);
}

void StorageJudge::pathReturned(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (const auto found = leftWaiting_.find(path);
      found != leftWaiting_.end() && --found->second == 0)
    leftWaiting_.erase(found);
}

bool StorageJudge::leftWaitingAtOrAbove(std::string_view path) const {
  return std::ranges::any_of(leftWaiting_,
                             [path](const auto& left) { return isAtOrBelow(path, left.first); });
}

void StorageJudge::lookEnded(const std::string& storage) {
  link_->lookNow.erase(storage);
  {
    std::lock_guard lock(mutex_);
    looking_.erase(storage);
  }
  answered(storage, Date::clock::now());
}

void StorageJudge::readSharedRecord() {
  const std::vector<std::string> points = mountPoints();
  std::vector<std::pair<std::string, std::string>> looks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [storage, state] : WaitingStorageRecord(*options_.sharedRecord).read()) {
      if (std::ranges::find(points, storage) == points.end()) continue;
      waiting_.try_emplace(storage, Storage{.lookAt = state.first,
                                            .since = state.second,
                                            .lookUnderWay = true});
      looks.emplace_back(storage, state.first);
    }
  }
  for (const auto& [storage, lookAt] : looks) startLook(storage, lookAt);
}

void StorageJudge::updateSharedRecord(const std::string& storage, const std::string& lookAt,
                                      std::optional<Date> since) {
  if (!options_.sharedRecord) return;
  std::lock_guard lock(recordMutex_);
  WaitingStorageRecord(*options_.sharedRecord).update(storage, lookAt, since);
}

void StorageJudge::noteQuickAnswer(const std::string& storage, bool inTime) {
  std::lock_guard lock(mutex_);
  if (inTime) {
    slow_.erase(storage);
  } else {
    slow_.insert(storage);
  }
}

bool StorageJudge::answersSlowly(const std::string& storage) const {
  std::lock_guard lock(mutex_);
  return slow_.contains(storage);
}

bool StorageJudge::takeAnswered() {
  std::lock_guard lock(mutex_);
  return std::exchange(answeredSinceAsked_, false);
}

// Only while something waits is the mount table asked, and then at most once per
// kMountTableLife: a mount that answers, even one below a mount that does not, is never judged
// with it.
const std::string* StorageJudge::waitingStorageHolding(std::string_view path) const {
  if (waiting_.empty()) return nullptr;
  const auto found = waiting_.find(holderOf(places_->known(path), currentMounts()));
  return found == waiting_.end() ? nullptr : &found->first;
}

const std::vector<std::string>& StorageJudge::currentMounts() const {
  const Clock::time_point now = Clock::now();
  if (!mountsReadAt_ || now - *mountsReadAt_ > kMountTableLife) {
    mounts_ = mountPoints();
    mountsReadAt_ = now;
  }
  return mounts_;
}

std::string StorageJudge::storageReached(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return holderOf(places_->known(path), currentMounts());
}

std::string StorageJudge::findStorage(std::string_view path) {
  // The mount table is read anew, not the one kept for the hot path's placing: a share mounted
  // a moment ago is told apart from the folder holding it, and never taken for that folder's
  // storage (the program's own, which is never judged).
  const std::vector<std::string> mounts = mountPoints();
  {
    std::lock_guard lock(mutex_);
    mounts_ = mounts;
    mountsReadAt_ = Clock::now();
    if (const std::string* waiting = waitingStorageHolding(path)) return *waiting;
  }
  struct Finding {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // guarded by mutex
    std::atomic<Clock::rep> answeredAt{Clock::now().time_since_epoch().count()};
  };
  auto finding = std::make_shared<Finding>();
  const auto follow = [places = places_, finding, path = std::string(path), mounts] {
    places->follow(
        path, [&mounts](const std::string& step) { return stepAmong(mounts, step); },
        [&finding] {
          finding->answeredAt.store(Clock::now().time_since_epoch().count());
        });
  };
  const auto ended = [finding] {
    {
      std::lock_guard lock(finding->mutex);
      finding->done = true;
    }
    finding->ended.notify_all();
  };
  if (workers_->run({.work = follow, .ended = ended})) {
    std::unique_lock lock(finding->mutex);
    while (!finding->done) {
      const Clock::time_point lastAnswered{Clock::duration(finding->answeredAt.load())};
      if (lastAnswered + options_.quickWait <= Clock::now()) break;
      finding->ended.wait_until(lock, lastAnswered + options_.quickWait);
    }
  }
  return holderOf(places_->known(path), mounts);
}

std::string StorageJudge::storageOf(std::string_view path) {
  return holderOf(path, mountPoints());
}

std::string StorageJudge::storageOf(std::string_view path,
                                    const std::vector<std::string>& mounts) {
  return holderOf(path, mounts);
}

std::vector<std::string> StorageJudge::mountTable() { return mountPoints(); }

std::string StorageJudge::holderOf(std::string_view path, const std::vector<std::string>& mounts) {
  std::string holder = "/";
  for (const std::string& point : mounts) {
    if (isAtOrBelow(path, point) && point.size() > holder.size()) holder = point;
  }
  return holder;
}

}  // namespace mivora
