#include "platform/linux/InotifyFileEventSource.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/StorageJudge.h"

namespace mivora {
namespace {

constexpr std::uint32_t kEventMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Watch folders only, below the roots never through a symbolic link, and drop events of
// unlinked children.
constexpr std::uint32_t kWatchFlags = kEventMask | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// Room for a few hundred events per read; the kernel queues the rest.
constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Under a flood of events a wait still returns, so a stop is seen and batches go out.
constexpr int kMaxReadsPerWait = 16;

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The first key after every path below `folder` ('0' follows '/').
std::string pastDescendants(const std::string& folder) { return folder + "0"; }

bool isWithin(const std::string& path, const std::string& folder) {
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

int pollTimeout(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return -1;
  const auto count = std::max<std::chrono::milliseconds::rep>(timeout->count(), 0);
  return static_cast<int>(
      std::min<std::chrono::milliseconds::rep>(count, std::numeric_limits<int>::max()));
}

}  // namespace

// A wake-up that outlives the source while the budget may still call it.
struct InotifyFileEventSource::Signal {
  const int fd;
  explicit Signal(int descriptor) : fd(descriptor) {}
  ~Signal() { ::close(fd); }
  void raise() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
  }
};

struct InotifyFileEventSource::Descriptor {
  const int fd;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() { ::close(fd); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::unique_ptr<FileEventSource> FileEventSource::open(const std::vector<std::string>& roots,
                                                       FolderFilter shouldWatch, Options options) {
  return InotifyFileEventSource::open(roots, std::move(shouldWatch), std::move(options));
}

std::unique_ptr<InotifyFileEventSource> InotifyFileEventSource::open(
    const std::vector<std::string>& roots, FolderFilter shouldWatch, Options options) {
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) return nullptr;
  const int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopFd < 0 || wakeFd < 0) {
    ::close(inotifyFd);
    if (stopFd >= 0) ::close(stopFd);
    if (wakeFd >= 0) ::close(wakeFd);
    return nullptr;
  }
  std::unique_ptr<InotifyFileEventSource> source(
      new InotifyFileEventSource(inotifyFd, stopFd, std::make_shared<Signal>(wakeFd),
                                 std::move(shouldWatch), std::move(options)));
  FileEvents ignored;
  for (std::string root : roots) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!source->shouldWatch_(root)) continue;
    source->roots_.insert(root);
    if (source->watchFolder(root, ignored, /*followLink=*/true) == Outcome::none) continue;
    if (const auto wd = source->watchOfPath_.find(root); wd != source->watchOfPath_.end())
      source->rootWatches_.insert(wd->second);
    source->watchTree(root, /*reportContents=*/false, ignored);
  }
  source->share_->leftUnwatched(source->unwatchedForWantOfWatches());
  return source;
}

namespace {

std::shared_ptr<WatchBudget> budgetOf(const FileEventSource::Options& options) {
  if (options.budget) return options.budget;
  if (options.maxWatches) return std::make_shared<WatchBudget>(options.maxWatches);
  return WatchBudget::processWide();
}

}  // namespace

InotifyFileEventSource::InotifyFileEventSource(int inotifyFd, int stopFd,
                                               std::shared_ptr<Signal> wakeSignal,
                                               FolderFilter shouldWatch, Options options)
    : inotify_(std::make_shared<Descriptor>(inotifyFd)),
      stopFd_(stopFd),
      wakeSignal_(std::move(wakeSignal)),
      shouldWatch_(std::move(shouldWatch)),
      lookEvery_(options.lookEvery),
      share_(WatchBudget::join(budgetOf(options), options.precedence, options.watcherName,
                               [signal = wakeSignal_] { signal->raise(); })),
      nextLook_(Clock::now() + options.lookEvery) {}

InotifyFileEventSource::~InotifyFileEventSource() {
  share_.reset();
  ::close(stopFd_);
}

void InotifyFileEventSource::stop() {
  const std::uint64_t one = 1;
  // The counter stays non-zero, so every later poll sees the signal too.
  [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
}

void InotifyFileEventSource::wake() { wakeSignal_->raise(); }

FileEvents InotifyFileEventSource::wait(std::optional<std::chrono::milliseconds> timeout) {
  FileEvents out;
  // Without a timeout the deadline is never reached.
  const Clock::time_point deadline =
      timeout ? Clock::now() + *timeout : Clock::time_point::max();
  bool woken = false;
  while (true) {
    if (share_->mustGiveBack()) giveBackWatches(out);
    if (!listed_.empty() && Clock::now() >= nextLook_) lookAtUnwatched(out);
    if (!out.empty() || woken) return out;
    std::optional<std::chrono::milliseconds> wait = untilNextLook();
    if (timeout) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          std::max(deadline - Clock::now(), Clock::duration::zero()));
      wait = wait ? std::min(*wait, left) : left;
    }
    pollfd watched[3] = {{.fd = stopFd_, .events = POLLIN, .revents = 0},
                         {.fd = inotify_->fd, .events = POLLIN, .revents = 0},
                         {.fd = wakeSignal_->fd, .events = POLLIN, .revents = 0}};
    const int ready = ::poll(watched, 3, pollTimeout(wait));
    if (ready < 0 && errno != EINTR) return out;
    if (watched[0].revents != 0) return out;
    if (watched[1].revents & POLLIN) readEvents(out);
    if (watched[2].revents & POLLIN) {
      wakeSignal_->drain();
      woken = true;
      nextLook_ = Clock::now();  // the budget may give watches now
    }
    if (!out.empty()) return out;
    if (Clock::now() >= deadline && !woken) return out;
  }
}

std::vector<std::string> InotifyFileEventSource::watchedFolders() const {
  std::vector<std::string> folders;
  folders.reserve(watchOfPath_.size());
  for (const auto& [path, wd] : watchOfPath_) folders.push_back(path);
  return folders;
}

std::vector<std::string> InotifyFileEventSource::listedFolders() const {
  std::vector<std::string> folders;
  folders.reserve(listed_.size());
  for (const auto& [path, listing] : listed_) folders.push_back(path);
  return folders;
}

std::optional<std::chrono::milliseconds> InotifyFileEventSource::untilNextLook() const {
  if (listed_.empty()) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(
      std::max(nextLook_ - Clock::now(), Clock::duration::zero()));
}

// Reads what is queued now. A folder moved away whose arrival was not among these events has
// left the watched tree, and its watches go; should the arrival come in a later read after all,
// the folder is watched afresh like any folder moved in.
void InotifyFileEventSource::readEvents(FileEvents& out) {
  alignas(inotify_event) char buffer[kReadBufferBytes];
  for (int reads = 0; reads < kMaxReadsPerWait; ++reads) {
    const ssize_t got = ::read(inotify_->fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (std::size_t offset = 0; offset < static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      handleEvent(event->wd, event->mask, event->cookie, name, out);
      offset += sizeof(inotify_event) + event->len;
    }
  }
  for (const auto& [cookie, folder] : movedAway_) unwatchTree(folder);
  movedAway_.clear();
}

void InotifyFileEventSource::handleEvent(int wd, std::uint32_t mask, std::uint32_t cookie,
                                         const std::string& name, FileEvents& out) {
  if (mask & IN_Q_OVERFLOW) {
    out.overflowed = true;
    return;
  }
  if (mask & IN_IGNORED) {
    forgetWatch(wd);
    return;
  }
  const auto found = pathOfWatch_.find(wd);
  if (found == pathOfWatch_.end()) return;
  const std::string folder = found->second;
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // A folder below a root is reported through its parent's event; a root has no watched
    // parent, so it is reported here, and a root moved away is no longer the root.
    if (!rootWatches_.contains(wd)) return;
    out.paths.push_back(folder);
    if (mask & IN_MOVE_SELF) unwatchTree(folder);
    return;
  }
  const std::string path = joined(folder, name);
  out.paths.push_back(path);
  if (!(mask & IN_ISDIR)) return;
  if (mask & IN_MOVED_FROM) {
    if (watchOfPath_.contains(path)) movedAway_[cookie] = path;
  } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
    folderArrived(path, (mask & IN_MOVED_TO) ? cookie : 0, out);
  }
}

// A created folder, or one moved in: watch it, then report what it already holds. A folder
// moved within the tree keeps its watches under the new path.
void InotifyFileEventSource::folderArrived(const std::string& path, std::uint32_t cookie,
                                           FileEvents& out) {
  if (cookie != 0) {
    if (const auto moved = movedAway_.find(cookie); moved != movedAway_.end()) {
      rewritePaths(moved->second, path);
      movedAway_.erase(moved);
    }
  }
  if (!shouldWatch_(path)) {
    unwatchTree(path);
    return;
  }
  if (watchFolder(path, out) == Outcome::none) return;
  watchTree(path, /*reportContents=*/true, out);
}

// Watches every accepted folder below `folder` (which is watched already), depth first.
void InotifyFileEventSource::watchTree(const std::string& folder, bool reportContents,
                                       FileEvents& out) {
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    for (const auto& [path, isFolder] : listing(current)) {
      if (reportContents) out.paths.push_back(path);
      if (!isFolder || !shouldWatch_(path)) continue;
      if (watchFolder(path, out) != Outcome::none) pending.push_back(path);
    }
  }
}

// Listed where a wait on the folder's storage can be abandoned: a folder on storage that does
// not answer (a network mount gone away, where changes are not told anyway) is not watched.
std::vector<std::pair<std::string, bool>> InotifyFileEventSource::listing(
    const std::string& folder) {
  auto entries = std::make_shared<std::vector<std::pair<std::string, bool>>>();
  const auto list = [entries, folder] {
    std::error_code error;
    std::filesystem::directory_iterator found(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && found != std::filesystem::directory_iterator(); found.increment(error)) {
      std::error_code statusError;
      const bool isFolder = found->is_directory(statusError) && !found->is_symlink(statusError);
      StorageJudge::callAnswered();
      entries->emplace_back(found->path().string(), isFolder);
    }
  };
  if (StorageJudge::shared()->attempt(folder, list) == StorageJudge::Answer::waits) return {};
  return std::move(*entries);
}

InotifyFileEventSource::Outcome InotifyFileEventSource::watchFolder(const std::string& folder,
                                                                    FileEvents& /*out*/,
                                                                    bool followLink) {
  if (watchOfPath_.contains(folder)) return Outcome::watched;
  if (listed_.contains(folder)) return Outcome::listed;
  if (share_->mayTake()) {
    if (addWatch(folder, followLink)) return Outcome::watched;
    // Its storage does not answer now: the folder stays pending, tried again at later looks.
    if (errno == EIO) {
      listed_.emplace(folder, FolderListing());
      return Outcome::listed;
    }
    // The user's watches ran out; anything else (gone, not a folder, no access) just isn't
    // watched.
    if (errno != ENOSPC) return Outcome::none;
  }
  share_->refused();
  Look look = lookAt(folder);
  if (look.waits) {
    listed_.emplace(folder, FolderListing());
    return Outcome::listed;
  }
  if (!look.listing) return Outcome::none;
  listed_.emplace(folder, std::move(*look.listing));
  return Outcome::listed;
}

InotifyFileEventSource::Look InotifyFileEventSource::lookAt(const std::string& folder) {
  auto found = std::make_shared<std::optional<FolderListing>>();
  const auto list = [found, folder] { *found = FolderListing::of(folder); };
  if (StorageJudge::shared()->attempt(folder, list) == StorageJudge::Answer::waits)
    return {.waits = true};
  return {.listing = std::move(*found)};
}

// errno tells why when there is none.
std::optional<int> InotifyFileEventSource::addWatch(const std::string& folder, bool followLink) {
  const std::uint32_t flags = followLink ? kWatchFlags & ~IN_DONT_FOLLOW : kWatchFlags;
  // Adding a watch looks the folder up: on storage that does not answer, that is a wait too.
  auto added = std::make_shared<std::pair<int, int>>(-1, 0);  // the watch, or -1 and errno
  const auto add = [added, inotify = inotify_, folder, flags] {
    added->first = inotify_add_watch(inotify->fd, folder.c_str(), flags);
    added->second = errno;
  };
  if (StorageJudge::shared()->attempt(folder, add) == StorageJudge::Answer::waits) {
    errno = EIO;
    return std::nullopt;
  }
  const int wd = added->first;
  if (wd < 0) {
    errno = added->second;
    return std::nullopt;
  }
  // The same folder under another path: a move whose pair was not seen together.
  if (const auto known = pathOfWatch_.find(wd); known != pathOfWatch_.end()) {
    if (known->second != folder) rewritePaths(known->second, folder);
    return wd;
  }
  share_->took();
  pathOfWatch_[wd] = folder;
  watchOfPath_[folder] = wd;
  return wd;
}

void InotifyFileEventSource::forgetWatch(int wd) {
  const auto found = pathOfWatch_.find(wd);
  if (found == pathOfWatch_.end()) return;
  if (const auto byPath = watchOfPath_.find(found->second);
      byPath != watchOfPath_.end() && byPath->second == wd) {
    watchOfPath_.erase(byPath);
  }
  pathOfWatch_.erase(found);
  rootWatches_.erase(wd);
  share_->gaveBack(1);
}

void InotifyFileEventSource::rewritePaths(const std::string& from, const std::string& to) {
  if (from == to) return;
  std::vector<std::pair<std::string, int>> moved;
  const auto first = watchOfPath_.lower_bound(from);
  const auto last = watchOfPath_.lower_bound(pastDescendants(from));
  for (auto entry = first; entry != last; ++entry) {
    if (isWithin(entry->first, from)) moved.emplace_back(entry->first, entry->second);
  }
  for (const auto& [oldPath, wd] : moved) {
    watchOfPath_.erase(oldPath);
    std::string newPath = to + oldPath.substr(from.size());
    pathOfWatch_[wd] = newPath;
    watchOfPath_[std::move(newPath)] = wd;
  }
  std::vector<std::string> listedBelow;
  for (auto entry = listed_.lower_bound(from);
       entry != listed_.end() && entry->first < pastDescendants(from); ++entry) {
    if (isWithin(entry->first, from)) listedBelow.push_back(entry->first);
  }
  for (const std::string& oldPath : listedBelow) {
    auto node = listed_.extract(oldPath);
    node.key() = to + oldPath.substr(from.size());
    listed_.insert(std::move(node));
  }
}

void InotifyFileEventSource::unwatchTree(const std::string& folder) {
  std::vector<int> removed;
  const auto first = watchOfPath_.lower_bound(folder);
  const auto last = watchOfPath_.lower_bound(pastDescendants(folder));
  for (auto entry = first; entry != last; ++entry) {
    if (isWithin(entry->first, folder)) removed.push_back(entry->second);
  }
  for (const int wd : removed) {
    inotify_rm_watch(inotify_->fd, wd);
    forgetWatch(wd);
  }
  forgetListedTree(folder);
}

void InotifyFileEventSource::forgetListedTree(const std::string& folder) {
  auto entry = listed_.lower_bound(folder);
  while (entry != listed_.end() && entry->first < pastDescendants(folder)) {
    entry = isWithin(entry->first, folder) ? listed_.erase(entry) : std::next(entry);
  }
}

// Parents first, the folders without a watch are watched again while the system gives watches;
// the others are listed and compared with their last look.
void InotifyFileEventSource::lookAtUnwatched(FileEvents& out) {
  const auto began = Clock::now();
  std::vector<std::string> folders;
  folders.reserve(listed_.size());
  for (const auto& [folder, listing] : listed_) folders.push_back(folder);
  for (const std::string& folder : folders) {
    if (!listed_.contains(folder)) continue;  // went with its parent
    if (!share_->mayTake() || !rewatch(folder, out)) break;
  }
  folders.clear();
  for (const auto& [folder, listing] : listed_) folders.push_back(folder);
  for (const std::string& folder : folders) {
    if (listed_.contains(folder)) compareWithListing(folder, out);
  }
  if (const std::size_t unwatched = unwatchedForWantOfWatches(); unwatched == 0) {
    share_->allWatched();
  } else {
    share_->leftUnwatched(unwatched);
  }
  const auto took = Clock::now() - began;
  nextLook_ = Clock::now() + std::max<Clock::duration>(lookEvery_, 10 * took);
}

bool InotifyFileEventSource::rewatch(const std::string& folder, FileEvents& out) {
  const bool isRoot = roots_.contains(folder);
  const auto wd = addWatch(folder, /*followLink=*/isRoot);
  if (!wd) {
    if (errno != ENOSPC) return true;  // gone or closed: its listing tells
    share_->refused();
    return false;
  }
  // What changed since the last look, and is now watched, is told once. Should the folder's
  // storage stop answering before the look, the watch goes again and the folder stays pending.
  if (!compareWithListing(folder, out)) {
    inotify_rm_watch(inotify_->fd, *wd);
    forgetWatch(*wd);
    return true;
  }
  if (isRoot) rootWatches_.insert(*wd);
  listed_.erase(folder);
  return true;
}

bool InotifyFileEventSource::compareWithListing(const std::string& folder, FileEvents& out) {
  const auto found = listed_.find(folder);
  if (found == listed_.end()) return true;
  Look look = lookAt(folder);
  if (look.waits) return false;
  if (!look.listing) {
    out.paths.push_back(folder);
    unwatchTree(folder);
    return true;
  }
  std::optional<FolderListing> now = std::move(look.listing);
  const FolderListing earlier = std::move(found->second);
  found->second = *now;
  for (const std::string& name : now->changedSince(earlier)) {
    const std::string path = joined(folder, name);
    out.paths.push_back(path);
    const auto was = earlier.entries().find(name);
    const auto is = now->entries().find(name);
    const bool wasFolder = was != earlier.entries().end() && was->second.isFolder;
    const bool isFolder = is != now->entries().end() && is->second.isFolder;
    const bool replaced = wasFolder && isFolder && was->second.inode != is->second.inode;
    if (wasFolder && (!isFolder || replaced)) unwatchTree(path);
    if (isFolder && (!wasFolder || replaced)) folderArrived(path, 0, out);
  }
  return true;
}

// Listed first, then the events already queued are read, then the watches go: what happens
// meanwhile is told by an event or by the next look. A folder whose storage does not answer
// keeps its watch until a later call can list it.
void InotifyFileEventSource::giveBackWatches(FileEvents& out) {
  std::vector<std::pair<std::string, int>> givenBack;
  for (const auto& [folder, wd] : watchOfPath_) {
    Look look = lookAt(folder);
    if (look.waits) continue;
    if (look.listing) listed_.emplace(folder, std::move(*look.listing));
    givenBack.emplace_back(folder, wd);
  }
  if (givenBack.empty()) return;
  readEvents(out);
  for (const auto& [folder, wd] : givenBack) {
    if (!pathOfWatch_.contains(wd)) continue;
    inotify_rm_watch(inotify_->fd, wd);
    forgetWatch(wd);
  }
  nextLook_ = Clock::now() + lookEvery_;
  share_->leftUnwatched(unwatchedForWantOfWatches());
}

// A folder whose storage does not answer is listed, not watched, for that alone: no watch was
// wanting.
std::size_t InotifyFileEventSource::unwatchedForWantOfWatches() const {
  const StorageJudge& judge = *StorageJudge::shared();
  if (!judge.anyWaiting()) return listed_.size();
  return static_cast<std::size_t>(std::ranges::count_if(
      listed_, [&judge](const auto& folder) { return !judge.waits(folder.first); }));
}

}  // namespace mivora
