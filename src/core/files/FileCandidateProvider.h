#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/files/IndexChangeFeed.h"
#include "core/files/IndexRoots.h"
#include "core/model/FuzzyMatcher.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/store/FileIndexer.h"
#include "core/store/FileSystemWatcher.h"
#include "core/store/MivoraStore.h"

namespace mivora {

class AppleSemanticMatcher;

// The one service every file and folder search passes through, and the sole owner of the file
// index: it opens the index, decides when the index roots are crawled, runs the crawl on a
// background thread of low priority, follows file-system changes between crawls, rebuilds or
// wipes the index on request, and answers file queries from the index, or by a bounded scan of
// the well-known folders while the index cannot answer yet. An index whose file turns out
// damaged starts afresh empty (see MivoraStore): the folder scan answers until a full crawl,
// asked for at once, has filled it again.
//
// A serialised service: one mutex guards the state below and is never held while the store
// works, while a crawl runs or while a caller waits for one, so queries never wait for a crawl.
// Every operation may be called from any thread. The destructor stops the watcher, the crawl
// and a change batch being applied, and waits for them and for callers waiting on the crawl;
// no other call may still be running then.
class FileCandidateProvider {
 public:
  // Runs one crawl of the roots into the indexer's store; tests hold crawls open or count them.
  using Crawler = std::function<FileIndexer::Result(
      const FileIndexer& indexer, const std::vector<std::string>& roots,
      const std::map<std::string, std::string>& sources, std::stop_token stop)>;
  // Starts watching the roots. Null means no watcher at all (the short throttle applies).
  using WatcherFactory = std::function<std::unique_ptr<FileSystemWatcher>(
      const std::vector<std::string>& roots, const IndexPolicy& policy,
      FileSystemWatcher::OnChange onChange, FileSystemWatcher::OnOverflow onOverflow)>;
  // Runs the task on some other thread once the delay has passed.
  using Deferral =
      std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

  // What the provider takes from its surroundings. The clock and the settings are required;
  // an empty member of the others means the default written beside it.
  struct Environment {
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<UserSettings> settings;
    std::optional<std::filesystem::path> home;               // paths::home()
    // The folder of shared application containers searched for the messaging app's media
    // (~/Library/Group Containers, which Linux does not have).
    std::optional<std::filesystem::path> groupContainers;
    // Where the legacy cache file is deleted (the program's data folder).
    std::optional<std::filesystem::path> dataFolder;
    Crawler crawler;           // FileIndexer::crawl
    WatcherFactory makeWatcher;  // an inotify FileSystemWatcher
    Deferral defer;            // PoolTimer::shared(), which hands it to the shared pool
    // How long after a crawl or refresh that left documents unread (no reader could start)
    // they are read again; none: kUnreadRetryDelay.
    std::optional<std::chrono::milliseconds> unreadRetryDelay;
    // How often storage a crawl found not answering is asked about while it waits; none:
    // kStorageLookInterval.
    std::optional<std::chrono::milliseconds> storageLookInterval;
    // Told of every applied batch of changes and every crawl; a feed of its own when empty.
    std::shared_ptr<IndexChangeFeed> changes;
    // Warmed up on the newest records' names after a crawl of the user's index while the
    // on-device switch is on; none: no warm-up.
    std::shared_ptr<AppleSemanticMatcher> matcher;
    // What the indexer reads the disk through; each empty member is the platform's own,
    // made for this provider (FileIndexer::Services::platformDefaults).
    FileIndexer::Services indexing;
  };

  // The oldest a crawl may get before a preparation crawls again.
  static constexpr std::chrono::seconds kThrottleWithWatcher{21600};
  static constexpr std::chrono::seconds kThrottleWithoutWatcher{60};
  static constexpr double kWatcherLatencySeconds = 2.0;
  // Between the first change of a batch and its application.
  static constexpr std::chrono::milliseconds kApplyDelay{1000};
  // A batch of this many changed paths or more is cheaper as one full crawl.
  static constexpr std::size_t kFullCrawlThreshold = 2001;
  // Documents left unread for want of a reader are read again this long after: just past the
  // document reader's back-off after a failed start (300 s), so the read finds one if it can
  // start by then. While some stay unread, they are tried again as long after each try.
  static constexpr std::chrono::seconds kUnreadRetryDelay{330};
  // While storage a crawl found not answering waits, whether it answers again is asked this
  // often; once it does, the roots are crawled again, so what lies on it is listed and read.
  static constexpr std::chrono::seconds kStorageLookInterval{60};
  // A crawl whose writes failed (another process held the index, or its folder or disk took
  // no writes) counts as not done and is crawled again after this pause, doubled after each
  // crawl that fails alike up to the last, until one completes. Changes whose writes failed
  // are kept and applied again at the same tries; kept past kFullCrawlThreshold, they give way
  // to a full crawl. The hold is told once, when its first write fails.
  static constexpr std::chrono::seconds kFirstWriteRetryDelay{2};
  static constexpr std::chrono::seconds kLastWriteRetryDelay{30};
  // Documents read again per try at most.
  static constexpr int kUnreadRetryBatch = 2000;
  // The newest index records whose names the semantic matcher warms up on after a crawl.
  static constexpr int kWarmUpRecords = 300;
  static constexpr std::string_view kLegacyCacheFileName = "file-index-cache.plist";

  // `searchDirectories` replaces the home folder as crawl root and switches off what belongs
  // to the user's own index: the paused setting (as does `policy`), the legacy cache deletion,
  // the messaging app's media root, the watcher and the warm-up. Without `cacheLocation` the
  // index is kept in memory. Opens the store before returning.
  FileCandidateProvider(std::optional<std::vector<std::filesystem::path>> searchDirectories,
                        std::optional<std::filesystem::path> cacheLocation,
                        std::optional<IndexPolicy> policy, Environment environment);
  ~FileCandidateProvider();
  FileCandidateProvider(const FileCandidateProvider&) = delete;
  FileCandidateProvider& operator=(const FileCandidateProvider&) = delete;

  // --- Index lifecycle ---

  // Makes sure the index has been crawled and is not older than the throttle. Returns at once
  // while a crawl runs; waits for the crawl (and a rebuild asked for meanwhile) it starts.
  void prepareIndex();
  // Crawls now, or right after the running crawl.
  void rebuild();
  // Stops the running crawl and change batch, empties and deletes the index database, opens a
  // new one and crawls it once, waiting for that crawl. Holders of the old `indexStore()` find
  // it closed: empty answers, no writes. Queries use the folder scan until the crawl ends.
  void clearExtractedTextAndRebuild();
  // Bytes of the index database file and its write-ahead log; 0 for an index in memory.
  std::int64_t cacheSizeBytes() const;
  std::int64_t indexedEntryCount() const;
  // What the last recorded crawl extracted.
  std::int64_t lastBuildExtractedCount() const;
  // Whether queries are answered from the index (else by the folder scan).
  bool isIndexed() const;
  // Where the provider tells of the changes it took into the index.
  const std::shared_ptr<IndexChangeFeed>& changes() const { return environment_.changes; }
  // The services the provider's indexers read the disk through.
  const FileIndexer::Services& indexing() const { return environment_.indexing; }
  // The current store; callers take it afresh at each use.
  std::shared_ptr<MivoraStore> indexStore() const;
  // The current store's extracted text of the path.
  std::optional<std::string> extractedText(std::string_view path) const;

  // --- Queries ---

  // The candidates of a file or folder request: from the index once it may answer, else from
  // the bounded folder scan. Empty when `stop` is requested.
  std::vector<SearchCandidate> fetchCandidates(const SearchIntent& intent,
                                               std::stop_token stop = {}) const;
  // Indexed files received from the people, newest first.
  std::vector<SearchCandidate> files(const std::vector<std::string>& fromSenders, int limit) const;
  // The newest indexed files in the folders (default: Downloads, Desktop and Documents); none
  // while the index cannot answer.
  std::vector<SearchCandidate> recentFiles(
      int limit, const std::set<std::string>& excluding = {},
      const std::optional<std::vector<std::filesystem::path>>& inFolders = std::nullopt) const;
  // The project folder holding the path, under the caller's policy.
  std::optional<SearchCandidate> contextualProject(const std::filesystem::path& containing,
                                                   const IndexPolicy& policy) const;

  // The index policy of this moment: the provider's own, the default one for a provider with
  // search folders, else the user's settings.
  IndexPolicy currentPolicy() const;
  // The crawl roots under the policy: the home folder (or the search folders), the policy's
  // extra folders and the messaging app's media folder.
  IndexRoots indexRoots(const IndexPolicy& policy) const;

 private:
  // Where the provider is in its life. The transitions are all in `advance`.
  enum class Phase {
    unchecked,     // the index an earlier run left has not been counted yet
    open,          // preparations, crawls and change batches run
    clearing,      // clear-and-rebuild: the running crawl is abandoned, batches stop
    shuttingDown,  // the destructor: nothing new starts, the running crawl is abandoned
  };
  enum class PhaseEvent { existingIndexChecked, clearStarted, clearEnded, shutdownStarted };

  // Lets a delayed apply reach the provider while it lives; its mutex also keeps applies one
  // at a time and lets clear-and-rebuild and the destructor wait for the running one.
  struct ApplyGate {
    std::mutex mutex;
    FileCandidateProvider* provider = nullptr;  // guarded by mutex; null once destroyed
  };

  // Lifecycle (FileCandidateProvider.cpp).
  void advance(PhaseEvent event);  // mutex_ held
  // Clearing or shutting down: a crawl that ends now is not kept and no batch is applied;
  // mutex_ held.
  bool isStopping() const { return phase_ == Phase::clearing || phase_ == Phase::shuttingDown; }
  // A crawl was started and has not finished, its follow-up crawls included; mutex_ held.
  bool isCrawlRunning() const { return crawlsStarted_ != crawlsFinished_; }
  void prepare(std::unique_lock<std::mutex>& lock);
  void checkExistingIndex(std::unique_lock<std::mutex>& lock);
  bool isPaused() const;
  template <typename Predicate>
  void waitForCrawl(std::unique_lock<std::mutex>& lock, Predicate done);
  bool isThrottled() const;  // mutex_ held
  std::jthread startCrawl(std::uint64_t& run);  // mutex_ held; returns the previous thread
  void runCrawls(std::stop_token stop, std::shared_ptr<MivoraStore> store);
  bool finishCrawl(const std::stop_token& stop, std::shared_ptr<MivoraStore>& store,
                   const FileIndexer::Result& result, const IndexRoots& roots,
                   const IndexPolicy& policy);
  void replaceStore();
  std::function<void()> crawlAfterFreshStart() const;
  void recrawlFreshStore();
  void warmUp(MivoraStore& store) const;
  void deleteLegacyCache() const;

  // Change handling (FileCandidateProviderChanges.cpp).
  std::unique_ptr<FileSystemWatcher> makeWatcher(const IndexRoots& roots,
                                                 const IndexPolicy& policy);
  void enqueue(const std::vector<std::string>& paths);
  void noteLostChanges();
  void scheduleApply();
  void applyPendingChanges();
  void applyChanges(const std::set<std::string>& paths);
  // Reads the documents left unread again after kUnreadRetryDelay, once (a try already
  // scheduled stands).
  void scheduleUnreadRetry();
  void scheduleUnreadRetryLocked();  // mutex_ held
  void readUnreadDocuments();  // with the apply gate held
  // Asks after kStorageLookInterval whether storage found not answering answers again, once
  // (a question already scheduled stands); mutex_ held.
  void scheduleStorageLookLocked();
  void lookAtWaitingStorage();  // with the apply gate held
  // Crawls again, and applies the kept changes again, after the next pause of the write
  // retries, once (a try already scheduled stands); mutex_ held.
  void scheduleWriteRetryLocked();
  void retryFailedWrites();  // with the apply gate held
  // Writes to the index failed: `line` goes to the failure log when this begins a hold (none
  // when empty: a full disk is told already); mutex_ held.
  void noteWritesFailedLocked(std::string_view line);
  // Keeps the changed paths whose writes failed for the next write retry; mutex_ held.
  void keepUnwrittenLocked(const std::vector<std::string>& paths);
  // The index took what was owed to it: the hold is over; mutex_ held.
  void endWriteHoldLocked();

  // Surroundings.
  std::filesystem::path homeFolder() const;
  std::shared_ptr<UserSettings> settings() const;
  Date now() const;

  const std::optional<std::vector<std::filesystem::path>> searchDirectoriesOverride_;
  const std::optional<std::filesystem::path> cacheLocation_;
  const std::optional<IndexPolicy> policyOverride_;
  const Environment environment_;
  const FuzzyMatcher fuzzyMatcher_{};
  const std::shared_ptr<ApplyGate> applyGate_;

  mutable std::mutex mutex_;
  std::condition_variable crawlEnded_;               // with mutex_
  std::shared_ptr<MivoraStore> store_;               // guarded by mutex_
  Phase phase_ = Phase::unchecked;                   // guarded by mutex_
  Phase clearedFrom_ = Phase::unchecked;             // guarded by mutex_; the phase a clear resumes
  bool indexed_ = false;                             // guarded by mutex_
  std::uint64_t crawlsStarted_ = 0;                  // guarded by mutex_; runs of crawlThread_
  std::uint64_t crawlsFinished_ = 0;                 // guarded by mutex_
  int crawlWaiters_ = 0;                             // guarded by mutex_; callers in waitForCrawl
  bool rebuildRequested_ = false;                    // guarded by mutex_
  // Changes were dropped or left to a running crawl: the next preparation crawls whatever the
  // throttle says, and a running crawl is followed by another.
  bool dirty_ = false;                               // guarded by mutex_
  std::optional<Date> lastIndexDate_;                // guarded by mutex_
  std::unique_ptr<FileSystemWatcher> watcher_;       // guarded by mutex_
  std::set<std::string> pendingChanges_;             // guarded by mutex_
  bool changesLost_ = false;                         // guarded by mutex_
  bool batchOpen_ = false;                           // guarded by mutex_
  bool unreadRetryScheduled_ = false;                // guarded by mutex_
  bool storageLookScheduled_ = false;                // guarded by mutex_
  bool writeRetryScheduled_ = false;                 // guarded by mutex_
  // The pause before the last write retry; 0 outside a hold.
  std::chrono::milliseconds writeRetryDelay_{0};     // guarded by mutex_
  // Writes to the index failed and what they owed it is not all written yet.
  bool writesHeld_ = false;                          // guarded by mutex_
  // A full crawl is owed: the last one's writes failed, or kept changes gave way to it.
  bool crawlOwed_ = false;                           // guarded by mutex_
  // Changed paths whose writes failed, applied again at the next write retry.
  std::set<std::string> unwrittenChanges_;           // guarded by mutex_
  std::int64_t entryCount_ = 0;                      // guarded by mutex_
  std::int64_t lastBuildExtractedCount_ = 0;         // guarded by mutex_
  std::jthread crawlThread_;                         // guarded by mutex_
};

}  // namespace mivora
