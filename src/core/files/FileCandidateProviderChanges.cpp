// The provider's change handling: the watcher over the index roots, the queue of changed
// paths, and the delayed apply of each batch, one batch at a time.
#include <algorithm>
#include <utility>

#include "core/files/ChangedPaths.h"
#include "core/files/FileCandidateProvider.h"
#include "core/runtime/FailureReport.h"
#include "platform/StorageJudge.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The canonical paths of the roots after the first: the extra folders and the media folder.
std::vector<std::string> canonicalLaterRoots(const IndexRoots& roots) {
  std::vector<std::string> later;
  for (std::size_t i = 1; i < roots.roots.size(); ++i)
    later.push_back(MivoraStore::canonical(roots.roots[i].string()));
  return later;
}

// The deepest root holding the canonical path; the judge of which of its components count.
std::optional<fs::path> enclosingRoot(std::string_view canonicalPath,
                                      const std::vector<std::string>& canonicalRoots) {
  const std::string* deepest = nullptr;
  for (const std::string& root : canonicalRoots) {
    if (isAtOrBelow(canonicalPath, root) && (!deepest || root.size() > deepest->size()))
      deepest = &root;
  }
  if (!deepest) return std::nullopt;
  return fs::path(*deepest);
}

// The owner of a root whose path, followed by "/", begins the changed path.
std::optional<std::string> ownerOf(std::string_view path,
                                   const std::map<std::string, std::string>& sources) {
  for (const auto& [root, owner] : sources) {
    if (path.starts_with(root + "/")) return owner;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<FileSystemWatcher> FileCandidateProvider::makeWatcher(const IndexRoots& roots,
                                                                      const IndexPolicy& policy) {
  return environment_.makeWatcher(
      roots.paths(), policy, [this](const std::vector<std::string>& paths) { enqueue(paths); },
      [this] { noteLostChanges(); });
}

// A path below one of the later roots is taken without the indexability test, wherever that
// root lies; every other path must be indexable below the home folder.
void FileCandidateProvider::enqueue(const std::vector<std::string>& paths) {
  const IndexPolicy policy = currentPolicy();
  const fs::path home = homeFolder();
  const std::vector<std::string> laterRoots = canonicalLaterRoots(indexRoots(policy));
  std::vector<std::string> accepted;
  for (const std::string& path : paths) {
    const std::string canonical = MivoraStore::canonical(path);
    const bool belowLaterRoot = std::ranges::any_of(
        laterRoots, [&](const std::string& root) { return isAtOrBelow(canonical, root); });
    if (belowLaterRoot || FileIndexer::isIndexable(canonical, home, policy))
      accepted.push_back(path);
  }
  if (accepted.empty()) return;
  bool opensBatch = false;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::shuttingDown) return;
    pendingChanges_.insert(accepted.begin(), accepted.end());
    opensBatch = !batchOpen_;
    batchOpen_ = true;
  }
  if (opensBatch) scheduleApply();
}

// Lost events leave only a full crawl; it waits for the batch delay like any change.
void FileCandidateProvider::noteLostChanges() {
  bool opensBatch = false;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::shuttingDown) return;
    changesLost_ = true;
    opensBatch = !batchOpen_;
    batchOpen_ = true;
  }
  if (opensBatch) scheduleApply();
}

void FileCandidateProvider::scheduleApply() {
  environment_.defer(kApplyDelay, [gate = applyGate_] {
    std::lock_guard lock(gate->mutex);
    if (gate->provider) gate->provider->applyPendingChanges();
  });
}

// Runs with the apply gate held, so batches are applied one after another and none writes
// rows that a later batch's removal already dealt with.
void FileCandidateProvider::applyPendingChanges() {
  std::set<std::string> taken;
  {
    std::unique_lock lock(mutex_);
    taken.swap(pendingChanges_);
    const bool lost = std::exchange(changesLost_, false);
    batchOpen_ = false;
    if (isStopping() || (taken.empty() && !lost)) return;
    if (isPaused()) {
      dirty_ = true;  // the batch is dropped; the next preparation crawls
      return;
    }
    if (lost || taken.size() >= kFullCrawlThreshold) {
      lastIndexDate_.reset();
      dirty_ = true;  // a running crawl may have passed the changes: it is followed by another
      prepare(lock);
      return;
    }
  }
  applyChanges(taken);
}

void FileCandidateProvider::scheduleUnreadRetry() {
  std::lock_guard lock(mutex_);
  scheduleUnreadRetryLocked();
}

// The deferral only hands the task on, so it may be asked with the mutex held.
void FileCandidateProvider::scheduleUnreadRetryLocked() {
  if (phase_ == Phase::shuttingDown || std::exchange(unreadRetryScheduled_, true)) return;
  environment_.defer(environment_.unreadRetryDelay.value_or(kUnreadRetryDelay),
                     [gate = applyGate_] {
                       std::lock_guard lock(gate->mutex);
                       if (gate->provider) gate->provider->readUnreadDocuments();
                     });
}

// The documents are refreshed like changed files: read, and rewritten with their text.
void FileCandidateProvider::readUnreadDocuments() {
  {
    std::lock_guard lock(mutex_);
    unreadRetryScheduled_ = false;
    if (isStopping()) return;
  }
  const std::shared_ptr<MivoraStore> store = indexStore();
  const std::vector<std::string> unread = store->readableUnreadDocuments(kUnreadRetryBatch);
  if (unread.empty()) return;
  applyChanges(std::set<std::string>(unread.begin(), unread.end()));
  if (!store->readableUnreadDocuments(1).empty()) scheduleUnreadRetry();
}

void FileCandidateProvider::scheduleStorageLookLocked() {
  if (phase_ == Phase::shuttingDown || std::exchange(storageLookScheduled_, true)) return;
  environment_.defer(environment_.storageLookInterval.value_or(kStorageLookInterval),
                     [gate = applyGate_] {
                       std::lock_guard lock(gate->mutex);
                       if (gate->provider) gate->provider->lookAtWaitingStorage();
                     });
}

// Storage that answers again is crawled again: the folders passed over are listed, the files
// left unread are read, and those changed meanwhile are found changed.
void FileCandidateProvider::lookAtWaitingStorage() {
  StorageJudge& judge = *environment_.indexing.storage;
  {
    std::lock_guard lock(mutex_);
    storageLookScheduled_ = false;
    if (isStopping()) return;
  }
  if (judge.takeAnswered()) {
    rebuild();
    return;
  }
  std::lock_guard lock(mutex_);
  if (judge.anyWaiting()) scheduleStorageLookLocked();
}

void FileCandidateProvider::scheduleWriteRetryLocked() {
  if (phase_ == Phase::shuttingDown || std::exchange(writeRetryScheduled_, true)) return;
  writeRetryDelay_ = writeRetryDelay_ == std::chrono::milliseconds(0)
                         ? std::chrono::milliseconds(kFirstWriteRetryDelay)
                         : std::min<std::chrono::milliseconds>(writeRetryDelay_ * 2,
                                                               kLastWriteRetryDelay);
  environment_.defer(writeRetryDelay_, [gate = applyGate_] {
    std::lock_guard lock(gate->mutex);
    if (gate->provider) gate->provider->retryFailedWrites();
  });
}

// A crawl that completed meanwhile (asked for by a preparation) leaves no crawl to retry. The
// kept changes are applied first: each is brought up to date as the disk has it now.
void FileCandidateProvider::retryFailedWrites() {
  std::set<std::string> changes;
  bool crawl = false;
  {
    std::lock_guard lock(mutex_);
    writeRetryScheduled_ = false;
    if (isStopping()) return;
    changes.swap(unwrittenChanges_);
    crawl = crawlOwed_;
    if (!changes.empty() && isPaused()) {
      dirty_ = true;  // dropped as a batch is while paused; the next preparation crawls
      changes.clear();
    }
  }
  if (!changes.empty()) applyChanges(changes);
  if (crawl) rebuild();
}

void FileCandidateProvider::noteWritesFailedLocked(std::string_view line) {
  if (!writesHeld_ && !line.empty()) FailureReport::shared().note(MivoraStore::kReportName, line);
  writesHeld_ = true;
}

// Past the cap, a full crawl is cheaper and bounds what is kept; it sees every change.
void FileCandidateProvider::keepUnwrittenLocked(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    if (!crawlOwed_ && unwrittenChanges_.empty()) endWriteHoldLocked();
    return;
  }
  unwrittenChanges_.insert(paths.begin(), paths.end());
  if (unwrittenChanges_.size() >= kFullCrawlThreshold) {
    unwrittenChanges_.clear();
    crawlOwed_ = true;
    lastIndexDate_.reset();
    dirty_ = true;  // a running crawl may have passed the changes: it is followed by another
  }
  noteWritesFailedLocked(
      "changes to files could not be written to the index (another process held the database, "
      "or its folder or disk took no writes); they are kept and written once the index takes "
      "writes");
  scheduleWriteRetryLocked();
}

void FileCandidateProvider::endWriteHoldLocked() {
  writesHeld_ = false;
  writeRetryDelay_ = std::chrono::milliseconds(0);
}

void FileCandidateProvider::applyChanges(const std::set<std::string>& paths) {
  const IndexPolicy policy = currentPolicy();
  const IndexRoots roots = indexRoots(policy);
  const std::shared_ptr<MivoraStore> store = indexStore();
  const FileIndexer indexer(store, policy, homeFolder(), environment_.indexing);
  std::vector<std::string> canonicalRoots;
  for (const fs::path& root : roots.roots)
    canonicalRoots.push_back(MivoraStore::canonical(root.string()));

  IndexChangeFeed::Change change;
  FileIndexer::ChangeBatch batch(indexer);
  for (const std::string& path : ChangedPaths::outermost(paths)) {
    {
      std::lock_guard lock(mutex_);
      if (isStopping()) {
        batch.finish();  // the paths refreshed so far stay written, as each is by itself
        return;
      }
    }
    std::string canonical = MivoraStore::canonical(path);
    batch.add(path, ownerOf(path, roots.sources), enclosingRoot(canonical, canonicalRoots));
    change.paths.push_back(std::move(canonical));
  }
  batch.finish();
  const std::int64_t rows = store->count();
  {
    std::lock_guard lock(mutex_);
    if (store != store_) return;  // replaced meanwhile: its crawl tells of the new index
    entryCount_ = rows;
    keepUnwrittenLocked(batch.unwritten());
  }
  environment_.changes->publish(change);
}

}  // namespace mivora
