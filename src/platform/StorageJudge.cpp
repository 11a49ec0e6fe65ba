#include "platform/StorageJudge.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

#include <nlohmann/json.hpp>

#include "core/runtime/FailureReport.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace mivora {

// What looks and abandoned work reach the judge through: null once the judge is gone.
struct StorageJudgeLink {
  std::mutex mutex;
  std::condition_variable gone;   // with mutex: the judge went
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

// This thread's id, asked of the kernel once.
pid_t currentThread() {
  thread_local const pid_t thread = ::gettid();
  return thread;
}

// The helper's folder below an install prefix, beside `bin/orvanta`.
constexpr const char* kInstalledFolder = "libexec/orvanta";

bool isExecutableFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Where this user's processes record the storages judged waiting.
std::filesystem::path sharedRecordFile() {
  return paths::xdgStateHome() / "orvanta" / "waiting-storage.json";
}

long long millisecondsOf(Date date) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// The shared record: each storage with the path its look reads and since when it waits.
using SharedRecord = std::map<std::string, std::pair<std::string, Date>>;

SharedRecord readRecord(const std::filesystem::path& file) {
  SharedRecord record;
  std::ifstream stream(file);
  if (!stream) return record;
  const nlohmann::json list = nlohmann::json::parse(stream, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return record;
  for (const nlohmann::json& item : list) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !item[1].is_string() ||
        !item[2].is_number_integer())
      continue;
    const Date since(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(item[2].get<long long>())));
    record[item[0].get<std::string>()] = {item[1].get<std::string>(), since};
  }
  return record;
}

std::string errorText(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace

// The threads attempts run on: a few kept for it, each handed the next work in turn. A new one
// is started only when every one is busy (one left waiting on storage stays busy until its work
// returns, so it is replaced), and one idle for `kIdleLife` ends. A worker counts itself free
// before it tells that its work ended, so the next attempt finds it free.
class StorageWorkers : public std::enable_shared_from_this<StorageWorkers> {
 public:
  static constexpr auto kIdleLife = std::chrono::seconds(10);

  struct Job {
    std::function<void()> work;
    std::function<void()> ended;  // told once the worker is free again
  };

  void run(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      if (threads_ - busy_ >= queue_.size()) {
        woken_.notify_one();
        return;
      }
      ++threads_;
    }
    try {
      std::thread([self = shared_from_this()] { self->serve(); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the work runs here, where its wait cannot be abandoned.
      Job here;
      {
        std::lock_guard lock(mutex_);
        --threads_;
        if (queue_.empty()) return;  // a free thread took it meanwhile
        here = std::move(queue_.back());
        queue_.pop_back();
      }
      here.work();
      here.ended();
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
        const bool woken = !closing_ && woken_.wait_for(lock, kIdleLife, [&] {
          return !queue_.empty() || closing_;
        });
        if (!woken || queue_.empty()) {
          --threads_;
          return;
        }
      }
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      job.work();
      job.work = nullptr;  // what it owns goes before the work is told ended
      lock.lock();
      --busy_;
      lock.unlock();
      job.ended();
      job.ended = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Job> queue_;     // guarded by mutex_
  std::size_t threads_ = 0;   // guarded by mutex_; started and not ended
  std::size_t busy_ = 0;      // guarded by mutex_; running a work
  bool closing_ = false;      // guarded by mutex_
};

// The helper processes looking at storage: each started from a thread of its own, which waits
// for its end. A process whose thread is stuck in the kernel cannot end; one waiting for a
// child can. The helpers end with the program (their death signal), or with the judge.
class StorageLooks {
 public:
  // How a look ended.
  enum class Seen { answered, failed, noHelper };

  // Looks at `path` through the helper and waits for its end.
  Seen look(const std::string& path) {
    const std::optional<std::string> program = StorageJudge::lookProgram();
    if (!program) {
      static std::once_flag told;
      std::call_once(told, [] {
        FailureReport::shared().note(
            StorageJudge::kReportName,
            std::string("the helper ") + StorageJudge::kLookProgramName +
                " is missing beside the program and in its install folder: storage that "
                "stopped answering is passed over until Orvanta starts again");
      });
      return Seen::noHelper;
    }
    const std::optional<pid_t> helper = start(*program, path);
    if (!helper) return Seen::noHelper;
    // Waited for without reaping it, so the judge's end never signals another process.
    siginfo_t ended {};
    while (::waitid(P_PID, static_cast<id_t>(*helper), &ended, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex_);
      running_.erase(*helper);
    }
    int status = 0;
    while (::waitpid(*helper, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return Seen::failed;  // ended from outside: looked at again later
    const int error = WEXITSTATUS(status);
    return error == 0 || !StorageJudge::isStorageFailure(error) ? Seen::answered : Seen::failed;
  }

  // Ends the helpers still looking.
  void endAll() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const pid_t helper : running_) ::kill(helper, SIGKILL);
  }

 private:
  // The helper started on `path`, its standard streams on /dev/null and no other descriptor of
  // the program's: a helper stuck on the storage holds nothing a reader of the program's
  // output waits on.
  std::optional<pid_t> start(const std::string& program, const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string programWord = program;
    std::string pathWord = path;
    char* arguments[] = {programWord.data(), pathWord.data(), nullptr};
    pid_t helper = -1;
    std::lock_guard lock(mutex_);
    const int failed = closed_ ? ECANCELED
                               : ::posix_spawn(&helper, program.c_str(), &actions, &attributes,
                                               arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return std::nullopt;
    running_.insert(helper);
    return helper;
  }

  std::mutex mutex_;
  std::set<pid_t> running_;  // guarded by mutex_; not reaped yet
  bool closed_ = false;      // guarded by mutex_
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
      workers_(std::make_shared<StorageWorkers>()),
      looks_(std::make_shared<StorageLooks>()) {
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
      std::make_shared<StorageJudge>(Options{.sharedRecord = sharedRecordFile().string()}));
  return *judge;
}

StorageJudge::Answer StorageJudge::attempt(std::string_view path, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (waitingStorageHolding(path)) return Answer::waits;
  }
  auto state = std::make_shared<Work>();
  const auto ended = [state, link = link_] {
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
  };
  workers_->run({.work =
                     [state, work = std::move(work)] {
                       state->thread = currentThread();
                       work();
                     },
                 .ended = ended});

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

void StorageJudge::noteStalled(std::string_view path) {
  const std::string storage = storageOf(path);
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
  const std::string storage = storageOf(path);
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

// The look runs on a thread of its own, which waits for the helper (a wait a signal ends), and
// ends once the storage answered or the judge went.
void StorageJudge::startLook(const std::string& storage, const std::string& lookAt,
                             std::chrono::milliseconds delay) {
  const auto lookUntilAnswered = [storage, lookAt, delay, again = options_.lookAgain,
                                  link = link_, looks = looks_] {
    const auto pause = [&link](std::chrono::milliseconds length) {
      std::unique_lock lock(link->mutex);
      link->gone.wait_for(lock, length, [&] { return link->judge == nullptr; });
      return link->judge != nullptr;
    };
    if (delay.count() > 0 && !pause(delay)) return;
    while (looks->look(lookAt) != StorageLooks::Seen::answered) {
      if (!pause(again)) return;
    }
    std::lock_guard lock(link->mutex);
    if (link->judge) link->judge->answered(storage, Date::clock::now());
  };
  try {
    std::thread(lookUntilAnswered).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the storage stays passed over in this process.
  }
}

std::optional<std::string> StorageJudge::lookProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path running = fs::read_symlink("/proc/self/exe", error);
  std::vector<fs::path> candidates;
  if (!error) {
    candidates.push_back(running.parent_path() / kLookProgramName);
    candidates.push_back(running.parent_path().parent_path() / kInstalledFolder /
                         kLookProgramName);
  }
  candidates.push_back(fs::path(MIVORA_INSTALL_PREFIX) / kInstalledFolder / kLookProgramName);
  for (const fs::path& candidate : candidates) {
    if (isExecutableFile(candidate)) return candidate.string();
  }
  return std::nullopt;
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

void StorageJudge::readSharedRecord() {
  const std::vector<std::string> points = mountPoints();
  std::vector<std::pair<std::string, std::string>> looks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [storage, state] : readRecord(*options_.sharedRecord)) {
      if (std::ranges::find(points, storage) == points.end()) continue;
      waiting_.try_emplace(storage, Storage{.lookAt = state.first,
                                            .since = state.second,
                                            .lookUnderWay = true});
      looks.emplace_back(storage, state.first);
    }
  }
  for (const auto& [storage, lookAt] : looks) startLook(storage, lookAt);
}

// Read, changed and written whole; a storage no longer mounted is left out. Two processes
// changing it at once may lose one change: a storage left out is judged again by its own wait,
// one kept too long is looked at and found answering.
void StorageJudge::updateSharedRecord(const std::string& storage, const std::string& lookAt,
                                      std::optional<Date> since) {
  if (!options_.sharedRecord) return;
  std::lock_guard lock(recordMutex_);
  const std::filesystem::path file = *options_.sharedRecord;
  SharedRecord record = readRecord(file);
  const bool known = record.contains(storage);
  if (since) {
    record[storage] = {lookAt, *since};
  } else {
    record.erase(storage);
    if (!known) return;
  }
  const std::vector<std::string> points = mountPoints();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [recorded, state] : record) {
    if (std::ranges::find(points, recorded) == points.end()) continue;
    list.push_back({recorded, state.first, millisecondsOf(state.second)});
  }
  (void)AtomicFile::write(file, list.dump());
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
