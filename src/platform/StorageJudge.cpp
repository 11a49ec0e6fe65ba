#include "platform/StorageJudge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <system_error>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "core/runtime/FailureReport.h"

namespace mivora {

// What looks and abandoned work reach the judge through: null once the judge is gone.
struct StorageJudgeLink {
  std::mutex mutex;
  StorageJudge* judge = nullptr;  // guarded by mutex
};

namespace {

using Clock = std::chrono::steady_clock;

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The mount table writes a space, tab, newline and backslash as three octal digits.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size()) {
      const std::string_view digits = field.substr(at + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                  (digits[2] - '0'));
        at += 3;
        continue;
      }
    }
    text += field[at];
  }
  return text;
}

// The mount points of this process's mount table.
std::vector<std::string> mountPoints() {
  std::vector<std::string> points;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int index = 0; index < 5 && fields >> field; ++index) {
      if (index == 4) points.push_back(unescaped(field));
    }
  }
  return points;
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

// One cheap read of what did not answer: a folder's first entries, or a file's first byte.
// Returns when the storage answered, however it answered.
void look(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) return;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    char entries[4096];
    (void)::getdents64(descriptor, entries, sizeof entries);
  } else {
    char byte = 0;
    (void)::pread(descriptor, &byte, 1, 0);
  }
  ::close(descriptor);
}

}  // namespace

// The threads attempts run on: one idle is handed the next work, a new one is started when none
// is idle, and one idle for `kIdleLife` ends. A thread whose work was abandoned is idle again
// only once that work has returned.
class StorageWorkers : public std::enable_shared_from_this<StorageWorkers> {
 public:
  static constexpr auto kIdleLife = std::chrono::seconds(10);

  void run(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      if (idle_ >= queue_.size()) {
        woken_.notify_one();
        return;
      }
    }
    try {
      std::thread([self = shared_from_this()] { self->serve(); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the work runs here, where its wait cannot be abandoned.
      std::function<void()> here;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;  // an idle thread took it meanwhile
        here = std::move(queue_.back());
        queue_.pop_back();
      }
      here();
    }
  }

  void close() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    woken_.notify_all();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (queue_.empty()) {
        if (closing_) return;
        ++idle_;
        const bool woken =
            woken_.wait_for(lock, kIdleLife, [&] { return !queue_.empty() || closing_; });
        --idle_;
        if (!woken || (queue_.empty() && closing_)) return;
        continue;
      }
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // what it owns goes before the thread waits again
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  std::size_t idle_ = 0;                     // guarded by mutex_
  bool closing_ = false;                     // guarded by mutex_
};

struct StorageJudge::Work {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;                   // guarded by mutex
  std::optional<std::string> storage;  // guarded by mutex; set once abandoned
  std::atomic<pid_t> thread{0};
};

StorageJudge::StorageJudge() : StorageJudge(Options{}) {}

StorageJudge::StorageJudge(Options options)
    : options_(options),
      link_(std::make_shared<StorageJudgeLink>()),
      workers_(std::make_shared<StorageWorkers>()) {
  link_->judge = this;
}

StorageJudge::~StorageJudge() {
  workers_->close();
  std::lock_guard lock(link_->mutex);
  link_->judge = nullptr;
}

const std::shared_ptr<StorageJudge>& StorageJudge::shared() {
  // Never destroyed: threads left to the kernel may still report to it while statics end.
  static const auto* const judge =
      new std::shared_ptr<StorageJudge>(std::make_shared<StorageJudge>());
  return *judge;
}

StorageJudge::Answer StorageJudge::attempt(std::string_view path, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (waitingStorageHolding(path)) return Answer::waits;
  }
  auto state = std::make_shared<Work>();
  workers_->run([state, work = std::move(work), link = link_] {
    state->thread = ::gettid();
    work();
    std::optional<std::string> abandonedOn;
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      abandonedOn = state->storage;
    }
    state->ended.notify_all();
    if (!abandonedOn) return;
    std::lock_guard lock(link->mutex);
    if (link->judge) link->judge->answered(*abandonedOn, Date::clock::now());
  });

  const Clock::time_point longest = Clock::now() + options_.longestWait;
  Clock::time_point deadline = Clock::now() + options_.patience;
  std::optional<ThreadProgress> before;
  std::unique_lock lock(state->mutex);
  while (!state->ended.wait_until(lock, deadline, [&] { return state->done; })) {
    const Clock::time_point now = Clock::now();
    if (now >= longest) break;
    // Not started yet, running, or gaining processor time: the machine is busy, the storage
    // is not to blame.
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
  const std::string storage = storageOf(path);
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
  if (std::ranges::find(points, storage) == points.end()) return;
  std::string lookAtNow;
  {
    std::lock_guard lock(mutex_);
    if (const auto answeredAt = lastAnswered_.find(storage);
        answeredAt != lastAnswered_.end() && answeredAt->second >= since)
      return;
    Storage& state = waiting_.try_emplace(storage, Storage{.lookAt = lookAt, .since = since})
                         .first->second;
    state.since = std::min(state.since, since);
    if (std::exchange(state.lookUnderWay, true)) return;
    lookAtNow = state.lookAt;
  }
  startLook(storage, lookAtNow);
}

void StorageJudge::noteStalled(std::string_view path) {
  const std::string storage = storageOf(path);
  std::string lookAtNow;
  {
    std::lock_guard lock(mutex_);
    Storage& state = waiting_.try_emplace(storage, Storage{.lookAt = std::string(path),
                                                           .since = Date::clock::now()})
                         .first->second;
    if (std::exchange(state.lookUnderWay, true)) return;
    lookAtNow = state.lookAt;
  }
  startLook(storage, lookAtNow);
}

void StorageJudge::startLook(const std::string& storage, const std::string& lookAt) {
  workers_->run([storage, lookAt, link = link_] {
    look(lookAt);
    std::lock_guard lock(link->mutex);
    if (link->judge) link->judge->answered(storage, Date::clock::now());
  });
}

void StorageJudge::answered(const std::string& storage, Date when) {
  std::lock_guard lock(mutex_);
  lastAnswered_[storage] = when;
  if (waiting_.erase(storage) > 0) answeredSinceAsked_ = true;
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
  const Clock::time_point now = Clock::now();
  if (!mountsReadAt_ || now - *mountsReadAt_ > kMountTableLife) {
    mounts_ = mountPoints();
    mountsReadAt_ = now;
  }
  const auto found = waiting_.find(holderOf(path, mounts_));
  return found == waiting_.end() ? nullptr : &found->first;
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
