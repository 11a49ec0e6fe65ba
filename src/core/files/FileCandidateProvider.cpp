// The provider's index lifecycle: opening, preparation and its throttle, the crawl thread,
// rebuilds, clear-and-rebuild, and the queries it hands to the query path and folder scan.
#include "core/files/FileCandidateProvider.h"

#include <array>

#include "core/files/ContextualProject.h"
#include "core/files/FallbackScan.h"
#include "core/files/IndexQueryPath.h"
#include "core/files/RecentFiles.h"
#include "core/files/SenderFiles.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/runtime/PoolTimer.h"
#include "core/runtime/ThreadPool.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"
#include "platform/ThreadPriority.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kDatabaseFileSuffixes = {"", "-wal", "-shm"};

FileIndexer::Result crawlWithIndexer(const FileIndexer& indexer,
                                     const std::vector<std::string>& roots,
                                     const std::map<std::string, std::string>& sources,
                                     std::stop_token stop) {
  return indexer.crawl(roots, sources, std::move(stop));
}

// A delayed post: the timer hands the task to the shared pool when it is due, so no worker
// sleeps through the delay and the work (a store write) runs on a pool worker.
void deferOnSharedPool(std::chrono::milliseconds delay, std::function<void()> task) {
  PoolTimer::shared().submitAfter(delay, std::move(task));
}

FileIndexer::Services completed(FileIndexer::Services services) {
  FileIndexer::Services defaults = FileIndexer::Services::platformDefaults();
  if (!services.files) services.files = std::move(defaults.files);
  if (!services.documents) services.documents = std::move(defaults.documents);
  if (!services.recognition) services.recognition = std::move(defaults.recognition);
  if (!services.folderTags) services.folderTags = std::move(defaults.folderTags);
  if (!services.provenance) services.provenance = std::move(defaults.provenance);
  if (!services.storage) services.storage = std::move(defaults.storage);
  return services;
}

FileCandidateProvider::Environment completed(FileCandidateProvider::Environment environment) {
  environment.indexing = completed(std::move(environment.indexing));
  if (!environment.crawler) environment.crawler = crawlWithIndexer;
  if (!environment.defer) {
    // Made now, before the provider is, so that it outlives even the program's provider.
    PoolTimer::shared();
    environment.defer = deferOnSharedPool;
  }
  if (!environment.changes) environment.changes = std::make_shared<IndexChangeFeed>();
  if (!environment.makeWatcher) {
    environment.makeWatcher = [](const std::vector<std::string>& roots, const IndexPolicy& policy,
                                 FileSystemWatcher::OnChange onChange,
                                 FileSystemWatcher::OnOverflow onOverflow) {
      return std::make_unique<FileSystemWatcher>(roots,
                                                 FileCandidateProvider::kWatcherLatencySeconds,
                                                 std::move(onChange), std::move(onOverflow),
                                                 policy);
    };
  }
  return environment;
}

}  // namespace

FileCandidateProvider::FileCandidateProvider(
    std::optional<std::vector<std::filesystem::path>> searchDirectories,
    std::optional<std::filesystem::path> cacheLocation, std::optional<IndexPolicy> policy,
    Environment environment)
    : searchDirectoriesOverride_(std::move(searchDirectories)),
      cacheLocation_(std::move(cacheLocation)),
      policyOverride_(std::move(policy)),
      environment_(completed(std::move(environment))),
      applyGate_(std::make_shared<ApplyGate>()),
      store_(std::make_shared<MivoraStore>(cacheLocation_)) {
  applyGate_->provider = this;
  store_->onStartedAfresh(crawlAfterFreshStart());
}

FileCandidateProvider::~FileCandidateProvider() {
  std::unique_ptr<FileSystemWatcher> watcher;
  {
    std::lock_guard lock(mutex_);
    advance(PhaseEvent::shutdownStarted);
    watcher = std::move(watcher_);
    crawlThread_.request_stop();
  }
  watcher.reset();  // its callbacks find the provider shutting down
  {
    std::lock_guard gate(applyGate_->mutex);  // waits for the running apply
    applyGate_->provider = nullptr;
  }
  if (crawlThread_.joinable()) crawlThread_.join();
  std::unique_lock lock(mutex_);
  crawlEnded_.wait(lock, [&] { return crawlWaiters_ == 0; });
}

// --- Phases ---

// A clear begins only from `unchecked` or `open` (its callers return while clearing or shutting
// down) and resumes that phase, so an index not yet counted is counted at the clear's crawl.
// Shutting down is final.
void FileCandidateProvider::advance(PhaseEvent event) {
  switch (event) {
    case PhaseEvent::existingIndexChecked:
      if (phase_ == Phase::unchecked) phase_ = Phase::open;
      break;
    case PhaseEvent::clearStarted:
      clearedFrom_ = phase_;
      phase_ = Phase::clearing;
      break;
    case PhaseEvent::clearEnded:
      if (phase_ == Phase::clearing) phase_ = clearedFrom_;
      break;
    case PhaseEvent::shutdownStarted:
      phase_ = Phase::shuttingDown;
      break;
  }
}

// --- Preparation ---

void FileCandidateProvider::prepareIndex() {
  std::unique_lock lock(mutex_);
  prepare(lock);
}

void FileCandidateProvider::prepare(std::unique_lock<std::mutex>& lock) {
  if (isStopping() || isPaused()) return;
  if (phase_ == Phase::unchecked) {
    checkExistingIndex(lock);
    if (isStopping()) return;
  }
  if (isCrawlRunning() || isThrottled()) return;
  std::uint64_t run = 0;
  std::jthread previous = startCrawl(run);
  lock.unlock();
  if (previous.joinable()) previous.join();
  lock.lock();
  waitForCrawl(lock, [&] { return crawlsFinished_ >= run; });
}

template <typename Predicate>
void FileCandidateProvider::waitForCrawl(std::unique_lock<std::mutex>& lock, Predicate done) {
  ++crawlWaiters_;
  crawlEnded_.wait(lock, done);
  --crawlWaiters_;
  crawlEnded_.notify_all();  // the destructor waits for the last waiter
}

// The first preparation of a run lets an index left by an earlier run answer at once.
void FileCandidateProvider::checkExistingIndex(std::unique_lock<std::mutex>& lock) {
  advance(PhaseEvent::existingIndexChecked);
  const std::shared_ptr<MivoraStore> store = store_;
  lock.unlock();
  const std::int64_t rows = store->count();
  if (!searchDirectoriesOverride_) deleteLegacyCache();
  lock.lock();
  if (store != store_ || phase_ == Phase::clearing) return;
  entryCount_ = rows;
  if (rows >= 1) indexed_ = true;
}

bool FileCandidateProvider::isPaused() const {
  return !policyOverride_ && !searchDirectoriesOverride_ && settings()->indexingPaused();
}

bool FileCandidateProvider::isThrottled() const {
  if (dirty_ || !lastIndexDate_) return false;
  const auto allowedAge = watcher_ ? kThrottleWithWatcher : kThrottleWithoutWatcher;
  return now() - *lastIndexDate_ <= allowedAge;
}

std::jthread FileCandidateProvider::startCrawl(std::uint64_t& run) {
  dirty_ = false;  // the new crawl sees every change made so far
  run = ++crawlsStarted_;
  std::jthread previous = std::move(crawlThread_);
  crawlThread_ = std::jthread([this, store = store_](std::stop_token stop) {
    runCrawls(std::move(stop), store);
  });
  return previous;
}

// The crawl thread: a crawl, then another as long as rebuilds are asked for meanwhile.
void FileCandidateProvider::runCrawls(std::stop_token stop, std::shared_ptr<MivoraStore> store) {
  threadpriority::lowerCurrentThread();
  while (true) {
    const IndexPolicy policy = currentPolicy();
    const IndexRoots roots = indexRoots(policy);
    const FileIndexer indexer(store, policy, homeFolder(), environment_.indexing);
    const FileIndexer::Result result =
        environment_.crawler(indexer, roots.paths(), roots.sources, stop);
    if (!finishCrawl(stop, store, result, roots, policy)) return;
  }
}

// Records the crawl unless clear-and-rebuild or the destructor stopped it, starts the watcher
// after the first one, and decides on a follow-up crawl (true, with `store` set to its store).
bool FileCandidateProvider::finishCrawl(const std::stop_token& stop,
                                        std::shared_ptr<MivoraStore>& store,
                                        const FileIndexer::Result& result, const IndexRoots& roots,
                                        const IndexPolicy& policy) {
  bool abandoned = false;
  bool wantsWatcher = false;
  {
    std::lock_guard lock(mutex_);
    abandoned = isStopping();
    wantsWatcher = !abandoned && !watcher_ && !searchDirectoriesOverride_;
  }
  const std::int64_t rows = abandoned ? 0 : store->count();
  std::unique_ptr<FileSystemWatcher> watcher;
  if (wantsWatcher) watcher = makeWatcher(roots, policy);

  std::unique_lock lock(mutex_);
  abandoned = abandoned || isStopping();
  if (!abandoned) {
    lastBuildExtractedCount_ = result.extracted;
    entryCount_ = rows;
    // A crawl whose writes failed is no crawl done: the next preparation crawls.
    crawlOwed_ = result.writeFailed;
    if (result.writeFailed) {
      lastIndexDate_.reset();
    } else {
      lastIndexDate_ = now();
      if (unwrittenChanges_.empty()) endWriteHoldLocked();
    }
    indexed_ = true;
    if (!watcher_) watcher_ = std::move(watcher);
  }
  bool followUp = false;
  const bool rebuildHonoured = !abandoned && !stop.stop_requested() && (rebuildRequested_ || dirty_);
  if (rebuildHonoured) {
    rebuildRequested_ = false;
    lastIndexDate_.reset();
    if (!isPaused()) {
      followUp = true;
      dirty_ = false;
      store = store_;
    }
  }
  // Scheduled before the crawl counts as finished, so whoever waited for it finds the try.
  if (!abandoned && result.leftUnread > 0) scheduleUnreadRetryLocked();
  if (!abandoned && environment_.indexing.storage->anyWaiting()) scheduleStorageLookLocked();
  if (!abandoned && result.writeFailed) {
    noteWritesFailedLocked(
        result.diskFull ? ""
                        : "a crawl could not write what it found to the index (another process "
                          "held the database, or its folder or disk took no writes); it removed "
                          "nothing and is done again once the index takes writes");
    if (!followUp) scheduleWriteRetryLocked();
  }
  if (!followUp) {
    ++crawlsFinished_;
    crawlEnded_.notify_all();
  }
  lock.unlock();
  watcher.reset();  // made for a crawl that was abandoned, or after another crawl's watcher
  if (!abandoned) environment_.changes->publish({.wholeIndex = true});
  if (!abandoned && !rebuildHonoured && !searchDirectoriesOverride_) warmUp(*store);
  return followUp;
}

void FileCandidateProvider::warmUp(MivoraStore& store) const {
  if (!settings()->appleIntelligenceEnabled()) return;
  const std::shared_ptr<AppleSemanticMatcher>& matcher = environment_.matcher;
  if (!matcher || !matcher->hasSentenceEmbedding()) return;
  std::vector<std::string> targets;
  for (const MivoraStore::IndexedRecord& entry : store.recent({.limit = kWarmUpRecords})) {
    targets.push_back(entry.record.name);
    targets.push_back(entry.record.folder() + " " + entry.record.name);
  }
  ThreadPool::shared().submit(
      [matcher, targets = std::move(targets)] { matcher->prewarm(targets); });
}

void FileCandidateProvider::deleteLegacyCache() const {
  const fs::path folder = environment_.dataFolder.value_or(paths::dataFolder());
  std::error_code ignored;
  fs::remove(folder / kLegacyCacheFileName, ignored);
}

// --- Rebuilds ---

void FileCandidateProvider::rebuild() {
  std::unique_lock lock(mutex_);
  if (isStopping()) return;  // a clear ends with a crawl of its own
  if (isCrawlRunning()) {
    rebuildRequested_ = true;
    return;
  }
  lastIndexDate_.reset();
  prepare(lock);
}

// The running crawl and change batch are stopped and waited for before the database files go,
// so nothing writes into a deleted file and the stopped crawl leaves no trace; exactly one
// crawl, into the new store, follows.
void FileCandidateProvider::clearExtractedTextAndRebuild() {
  std::unique_lock lock(mutex_);
  if (isStopping()) return;  // the clear under way ends with a crawl
  advance(PhaseEvent::clearStarted);
  indexed_ = false;
  entryCount_ = 0;
  if (isCrawlRunning()) crawlThread_.request_stop();
  waitForCrawl(lock, [&] { return !isCrawlRunning(); });
  lock.unlock();
  {
    std::lock_guard gate(applyGate_->mutex);  // waits for the running apply to stop
    replaceStore();
  }
  lock.lock();
  advance(PhaseEvent::clearEnded);
  rebuildRequested_ = false;
  dirty_ = false;
  indexed_ = false;
  entryCount_ = 0;
  lastIndexDate_.reset();
  if (phase_ == Phase::shuttingDown) return;
  prepare(lock);
}

void FileCandidateProvider::replaceStore() {
  std::shared_ptr<MivoraStore> old = indexStore();
  old->removeAll();  // a failed wipe still ends with the files deleted, or an empty store
  if (!cacheLocation_) return;  // an index in memory is emptied in place
  old->close();
  for (const std::string_view suffix : kDatabaseFileSuffixes) {
    std::error_code ignored;
    fs::remove(cacheLocation_->string() + std::string(suffix), ignored);
  }
  auto fresh = std::make_shared<MivoraStore>(cacheLocation_);
  fresh->onStartedAfresh(crawlAfterFreshStart());
  std::lock_guard lock(mutex_);
  store_ = std::move(fresh);
}

// The store may find its file damaged inside a crawl, a change batch or a query, and may be
// held after the provider is gone, so its handler only hands the crawl request on to another
// thread, which reaches the provider through the apply gate.
std::function<void()> FileCandidateProvider::crawlAfterFreshStart() const {
  return [gate = applyGate_, defer = environment_.defer] {
    defer(std::chrono::milliseconds(0), [gate] {
      std::lock_guard lock(gate->mutex);
      if (gate->provider) gate->provider->recrawlFreshStore();
    });
  };
}

// The store emptied itself: the folder scan answers until a full crawl has filled it again.
void FileCandidateProvider::recrawlFreshStore() {
  {
    std::lock_guard lock(mutex_);
    if (isStopping()) return;  // a clear ends with a crawl of its own
    indexed_ = false;
    entryCount_ = 0;
  }
  rebuild();
}

// --- State ---

std::int64_t FileCandidateProvider::cacheSizeBytes() const { return indexStore()->fileSizeBytes(); }

std::int64_t FileCandidateProvider::indexedEntryCount() const {
  std::lock_guard lock(mutex_);
  return entryCount_;
}

std::int64_t FileCandidateProvider::lastBuildExtractedCount() const {
  std::lock_guard lock(mutex_);
  return lastBuildExtractedCount_;
}

bool FileCandidateProvider::isIndexed() const {
  std::lock_guard lock(mutex_);
  return indexed_;
}

std::shared_ptr<MivoraStore> FileCandidateProvider::indexStore() const {
  std::lock_guard lock(mutex_);
  return store_;
}

std::optional<std::string> FileCandidateProvider::extractedText(std::string_view path) const {
  return indexStore()->content(path);
}

// --- Queries ---

std::vector<SearchCandidate> FileCandidateProvider::fetchCandidates(const SearchIntent& intent,
                                                                    std::stop_token stop) const {
  bool useIndex = false;
  std::shared_ptr<MivoraStore> store;
  {
    std::lock_guard lock(mutex_);
    useIndex = indexed_;
    store = store_;
  }
  IndexPolicy policy = currentPolicy();
  if (!useIndex) {
    return FallbackScan(homeFolder(), std::move(policy),
                        {.files = environment_.indexing.files,
                         .provenance = environment_.indexing.provenance},
                        searchDirectoriesOverride_)
        .fallbackScan(intent, std::move(stop));
  }
  return IndexQueryPath(std::move(store), std::move(policy), fuzzyMatcher_,
                        environment_.indexing.storage)
      .candidates(intent, std::move(stop));
}

std::vector<SearchCandidate> FileCandidateProvider::files(
    const std::vector<std::string>& fromSenders, int limit) const {
  return SenderFiles::filesFromSenders(*indexStore(), currentPolicy(), fromSenders, limit);
}

std::vector<SearchCandidate> FileCandidateProvider::recentFiles(
    int limit, const std::set<std::string>& excluding,
    const std::optional<std::vector<std::filesystem::path>>& inFolders) const {
  if (!isIndexed()) return {};
  return RecentFiles::recentFiles(*indexStore(), currentPolicy(), homeFolder(), limit, excluding,
                                  inFolders);
}

std::optional<SearchCandidate> FileCandidateProvider::contextualProject(
    const std::filesystem::path& containing, const IndexPolicy& policy) const {
  return ContextualProject::contextualProject(
      containing.string(), policy,
      {.files = *indexing().files, .provenance = *indexing().provenance});
}

// --- Policy, roots and surroundings ---

IndexPolicy FileCandidateProvider::currentPolicy() const {
  if (policyOverride_) return *policyOverride_;
  if (searchDirectoriesOverride_) return IndexPolicy::defaultPolicy();
  return IndexPolicy::fromSettings(*settings());
}

IndexRoots FileCandidateProvider::indexRoots(const IndexPolicy& policy) const {
  if (searchDirectoriesOverride_) return IndexRoots::make(*searchDirectoriesOverride_, policy, {});
  const fs::path home = homeFolder();
  const fs::path containers =
      environment_.groupContainers.value_or(home / "Library" / "Group Containers");
  return IndexRoots::make({home}, policy, IndexRoots::findWhatsAppMediaRoot(containers));
}

std::filesystem::path FileCandidateProvider::homeFolder() const {
  return environment_.home.value_or(paths::home());
}

std::shared_ptr<UserSettings> FileCandidateProvider::settings() const {
  return environment_.settings;
}

Date FileCandidateProvider::now() const {
  return environment_.clock->now();
}

}  // namespace mivora
