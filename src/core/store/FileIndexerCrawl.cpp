// The crawl, the refresh of one reported path and the indexability test.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/store/CrawlWriter.h"
#include "core/store/FileIndexer.h"
#include "core/store/ProjectRoots.h"
#include "core/store/ProvenanceService.h"
#include "platform/DocumentText.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileEnumerator.h"
#include "platform/FileLock.h"
#include "platform/FolderTags.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: a stable digest, the same in every build.
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool isAtOrBelow(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Names the rules that keep a file's text out beside its name: a change here makes the next
// crawl reread every file, so text stored under older rules does not linger.
constexpr std::string_view kContentRules = "credentials-in-text-3";

// Which sensitive patterns the policy applies, in any order, and under which content rules.
std::string patternsDigest(const IndexPolicy& policy) {
  std::vector<std::string> patterns = policy.sensitivePatterns;
  std::ranges::sort(patterns);
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  std::uint64_t hash = kFnvOffsetBasis;
  const auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= kFnvPrime;
  };
  for (const std::string& pattern : patterns) {
    for (const char c : pattern) mix(static_cast<unsigned char>(c));
    mix(0);  // patterns cannot hold NUL, so the boundaries are unambiguous
  }
  for (const char c : kContentRules) mix(static_cast<unsigned char>(c));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The entry's own path: its folder made canonical, its last component kept as it is, so a
// symbolic link names itself and not its target.
std::string ownPath(std::string_view path) {
  fs::path location = fs::path(path).lexically_normal();
  if (!location.has_filename() && location.has_parent_path()) location = location.parent_path();
  if (location == location.root_path()) return location.string();
  return (fs::path(MivoraStore::canonical(location.parent_path().string())) / location.filename())
      .string();
}

// The path as given, only its "." and ".." and repeated slashes resolved: nothing is asked of
// the storage.
std::string lexicalPath(std::string_view path) {
  fs::path location = fs::path(path).lexically_normal();
  if (!location.has_filename() && location.has_parent_path()) location = location.parent_path();
  return location.string();
}

enum class CrawlScope {
  full,     // the index roots: the closing sweep covers everything, so the pattern digest is kept
  subtree,  // one changed folder: its own row is written too, unless it is an index root
};

// A first crawl builds the store's look-up indexes once, when it ends however it ends. One
// that went through to its end first merges the full-text levels it left crowded, while the
// pages that merge frees are still left as they are (a stopped one leaves the merge to later
// writes, and does not keep the quit waiting).
class LookupIndexes {
 public:
  LookupIndexes(MivoraStore& store, bool mayDefer)
      : store_(store), deferred_(mayDefer && store.deferLookupIndexes()) {}
  ~LookupIndexes() {
    if (!deferred_) return;
    if (completed_) store_.mergeCrowdedSegments();
    store_.buildLookupIndexes();
  }
  LookupIndexes(const LookupIndexes&) = delete;
  LookupIndexes& operator=(const LookupIndexes&) = delete;

  void completed() { completed_ = true; }
  // On a full disk they would fail as well; the next opening builds them.
  void leaveForNextOpening() { deferred_ = false; }

 private:
  MivoraStore& store_;
  bool deferred_;
  bool completed_ = false;
};

}  // namespace

class FileIndexer::Crawl {
 public:
  Crawl(const FileIndexer& indexer, std::stop_token stop, CrawlScope scope)
      : indexer_(indexer),
        store_(indexer.store()),
        stop_(std::move(stop)),
        scope_(scope),
        images_(indexer.services().recognition) {
    pending_.reserve(kBatchSize);
    seen_.reserve(kBatchSize);
  }

  Result run(const std::vector<std::string>& roots,
             const std::map<std::string, std::string>& extraSources) {
    // Held until the sweep and the look-up indexes are done; everything the crawl reads from
    // the store is read under it, so a crawl that waited sees what the other one wrote.
    const std::unique_ptr<FileLock> crawlLock = lockCrawls();
    if (crawlLock && !crawlLock->held() &&
        crawlLock->outcome() != FileLock::Outcome::unavailable) {
      result_.cancelled = crawlLock->outcome() == FileLock::Outcome::stopped;
      result_.busy = crawlLock->outcome() == FileLock::Outcome::timedOut;
      if (result_.busy) {
        FailureReport::shared().note(MivoraStore::kReportName,
                                     "another crawl of the index ran too long to wait for; this "
                                     "crawl was left out");
      }
      return result_;
    }
    // Storage another run found not answering is passed over at once, until it answers.
    judge().noteRecorded();
    // A root on storage that does not answer is not resolved (that would wait on it): it is
    // passed over by its path as given, as a folder that does not list is.
    std::vector<std::string> canonicalRoots;
    std::vector<std::string> waitingRoots;
    for (const std::string& root : roots) {
      if (const std::optional<std::string> resolved = canonicalUnlessWaiting(root))
        canonicalRoots.push_back(*resolved);
      else
        waitingRoots.push_back(lexicalPath(root));
    }
    std::map<std::string, std::string> owners;
    for (const auto& [folder, app] : extraSources)
      owners[canonicalUnlessWaiting(folder).value_or(lexicalPath(folder))] = app;
    // Entries stored under other sensitive patterns may hold text that must no longer be kept,
    // or lack text that may now be read: none of them counts as unchanged.
    const std::string digest = patternsDigest(indexer_.policy());
    everyEntryChanged_ = store_.metaValue(kPatternsDigestKey) != digest;
    generation_ = store_.nextGeneration();
    LookupIndexes lookupIndexes(store_, scope_ == CrawlScope::full);
    // Finished before the look-up indexes are built, on every way out.
    CrawlWriter writer(store_, generation_);
    writer_ = &writer;

    passOver(waitingRoots);
    for (const std::string& root : canonicalRoots) {
      const auto owner = owners.find(root);
      if (!crawlRoot(root, owner == owners.end() ? std::nullopt
                                                 : std::optional<std::string>(owner->second))) {
        flush();
        writer.finish();
        result_.cancelled = !writesFailed();
        if (writesFailed()) stoppedByFailedWrites(lookupIndexes);
        return result_;
      }
    }
    flush();
    writer.finish();
    if (writesFailed()) {
      stoppedByFailedWrites(lookupIndexes);
      return result_;
    }
    lookupIndexes.completed();
    // Rows below a folder the walk could not finish are not gone: like a cancelled crawl, an
    // incomplete one sweeps nothing and leaves the older rows for the next complete crawl.
    if (result_.incomplete) return result_;
    // A sweep or digest that could not be written leaves the crawl undone as a failed batch
    // does: what is gone is still listed, or the rules the entries were read under unrecorded.
    const std::optional<int> removed = store_.sweep(canonicalRoots, generation_);
    const bool digestKept = scope_ != CrawlScope::full || canonicalRoots.empty() ||
                            (removed && store_.setMetaValue(kPatternsDigestKey, digest));
    if (!removed || !digestKept) {
      stoppedByFailedWrites(lookupIndexes);
      return result_;
    }
    result_.removed = *removed;
    return result_;
  }

 private:
  // The lock of a full crawl of an index file; none for a subtree crawl, which is short and
  // runs beside a full crawl (its rows carry a newer generation, which no crawl lowers), nor
  // for an index in memory. Unavailable (a folder or a link in its place, no folder, where the
  // store itself could not open its file either and keeps the index in memory): the crawl goes
  // on unguarded, as one process alone would, after one line in the failure log.
  std::unique_ptr<FileLock> lockCrawls() const {
    const std::optional<fs::path>& index = store_.location();
    if (scope_ != CrawlScope::full || !index) return nullptr;
    const fs::path lockFile = crawlLockFile(*index);
    const auto& tell = indexer_.services().crawlWaiting;
    const auto waiting = [&tell, &lockFile] {
      if (tell) tell(crawlWaitNotice(lockFile));
    };
    auto lock = std::make_unique<FileLock>(lockFile, kCrawlLockPatience, stop_, waiting);
    if (lock->outcome() == FileLock::Outcome::unavailable) {
      FailureReport::shared().note(MivoraStore::kReportName,
                                   "the crawl lock " + lockFile.string() + " cannot be used: " +
                                       lock->problem() + "; this crawl goes on without it");
    } else if (lock->tookOverFrom() != 0) {
      FailureReport::shared().note(
          MivoraStore::kReportName,
          "the crawl lock " + lockFile.string() + " was held by process " +
              std::to_string(lock->tookOverFrom()) +
              ", which has ended but cannot let go of it (a thread of it is stuck, likely on "
              "storage that does not answer); this crawl took the lock over");
    }
    return lock;
  }

  bool writesFailed() const { return writer_->writesFailed() || keepFailed_; }

  // Once a write failed (the database held by another process, read-only, or its disk full),
  // the crawl writes nothing more (each batch would fail alike) and sweeps nothing: the
  // entries whose stamp did not reach the index would go with the sweep. It is to be done
  // again; whoever does it again says so, once for all the tries.
  void stoppedByFailedWrites(LookupIndexes& lookupIndexes) {
    result_.writeFailed = true;
    result_.removed = 0;
    if (writer_->metFullDisk()) {
      // The full disk is told once already, with what to do about it.
      result_.incomplete = true;
      result_.diskFull = true;
      lookupIndexes.leaveForNextOpening();
    }
  }

  // False when the crawl was cancelled, or stopped because the disk holding the index is full.
  bool crawlRoot(const std::string& root, const std::optional<std::string>& owner) {
    project_.reset();
    if (scope_ == CrawlScope::subtree && !isIndexRoot(root)) {
      addFolderRow(root, owner);
    } else if (const auto enclosing =
                   ProjectRoots::root(root, /*scanContents=*/false, kProjectLookupLevels);
               enclosing && enclosing->string() != root) {
      project_ = enclosing->string();
    }
    const std::unique_ptr<FileEnumerator::Walk> walk = indexer_.services().files->walk(root);
    if (!walk) return true;
    while (const FileEnumerator::Entry* entry = walk->next()) {
      passOver(walk->takeWaitingFolders());
      if (stop_.stop_requested()) {
        result_.incomplete = result_.incomplete || walk->incomplete();
        return false;
      }
      if (writesFailed()) return false;
      if (isPruned(entry->path)) {
        walk->skipDescendants();
        continue;
      }
      if (!entry->values) continue;
      const FileValues& values = *entry->values;
      if (!values.isDirectory && !values.isRegularFile) continue;
      visit(entry->path, values, owner);
      if (pending_.size() >= kBatchSize || seen_.size() >= kBatchSize) flush();
    }
    passOver(walk->takeWaitingFolders());
    result_.incomplete = result_.incomplete || walk->incomplete();
    return true;
  }

  StorageJudge& judge() const { return *indexer_.services().storage; }

  // The path made canonical, through the judge; nothing when its storage does not answer.
  std::optional<std::string> canonicalUnlessWaiting(const std::string& path) const {
    auto resolved = std::make_shared<std::string>();
    const auto resolve = [resolved, path] { *resolved = MivoraStore::canonical(path); };
    if (judge().attempt(lexicalPath(path), resolve) == StorageJudge::Answer::waits)
      return std::nullopt;
    return *resolved;
  }

  // Folders whose storage did not answer keep what the index held below them, and their own
  // row (a mount point whose storage does not answer is passed over before it is read), and
  // what was found so far is written at once: nothing waits for the storage.
  void passOver(const std::vector<std::string>& folders) {
    if (folders.empty()) return;
    for (const std::string& folder : folders) {
      if (!store_.keepBelow(folder, generation_)) keepFailed_ = true;
      if (const auto stored = store_.storedModification(folder)) seen_.push_back(stored->id);
      ++result_.waitingOnStorage;
    }
    noteWaiting();
  }

  // On a storage newly found not answering (which the judge records for the runs started
  // meanwhile), what the crawl found so far is written at once.
  void noteWaiting() {
    std::vector<StorageJudge::Waiting> waiting = judge().waiting();
    if (waiting == knownWaiting_) return;
    flush();
    knownWaiting_ = std::move(waiting);
  }

  // A default excluded folder name, or excluded by the policy (which also tests the
  // extensions of media libraries).
  bool isPruned(const std::string& path) const {
    return IndexPolicy::defaultExcludedFolderNames().contains(std::string(lastComponent(path))) ||
           indexer_.policy().isExcluded(path);
  }

  void visit(const std::string& path, const FileValues& values,
             const std::optional<std::string>& owner) {
    ++result_.visited;
    if (project_ && !isAtOrBelow(path, *project_)) project_.reset();
    if (values.isDirectory && !project_ && indexer_.isProjectFolder(path)) {
      // A project folder is rewritten on every crawl: its facts live in files below it.
      project_ = path;
      write(path, values, /*isProjectRoot=*/true, owner);
      return;
    }
    if (!everyEntryChanged_) {
      const std::optional<MivoraStore::StoredModification> stored = store_.storedModification(path);
      if (stored && stored->modified && values.modified &&
          isSameModification(*stored->modified, *values.modified)) {
        if (stored->unread) {
          readAgain(path, values, owner, stored->id);
        } else {
          seen_.push_back(stored->id);
        }
        return;
      }
    }
    write(path, values, /*isProjectRoot=*/false, owner);
  }

  // An unchanged document whose contents its reader left unread: read now, and rewritten only
  // when a reader read it (while none can start, its row stays as it is).
  void readAgain(const std::string& path, const FileValues& values,
                 const std::optional<std::string>& owner, std::int64_t id) {
    IndexEntry entry = makeEntry(path, values, /*isProjectRoot=*/false, owner);
    if (entry.unread) {
      countUnread(entry);
      if (entry.waitingRead) noteWaiting();
      seen_.push_back(id);
      return;
    }
    pending_.push_back(std::move(entry));
    ++result_.written;
  }

  void write(const std::string& path, const FileValues& values, bool isProjectRoot,
             const std::optional<std::string>& owner) {
    pending_.push_back(makeEntry(path, values, isProjectRoot, owner));
    countUnread(pending_.back());
    ++result_.written;
    if (pending_.back().waitingRead) noteWaiting();
  }

  void countUnread(const IndexEntry& entry) {
    if (entry.waitingRead) ++result_.waitingOnStorage;
    else if (entry.unread) ++result_.leftUnread;
  }

  IndexEntry makeEntry(const std::string& path, const FileValues& values, bool isProjectRoot,
                       const std::optional<std::string>& owner) {
    return indexer_.makeEntry(path, values, values.isDirectory, isProjectRoot,
                              project_.value_or(std::string()), owner, ocrBudget_,
                              result_.extracted, images_);
  }

  // The changed folder's own row, so a new folder can be found by name before the next full
  // crawl lists it from its parent; it carries this crawl's generation, so the closing sweep
  // keeps it. Its project is the one a crawl from above would give it.
  void addFolderRow(const std::string& folder, const std::optional<std::string>& owner) {
    const std::optional<FileValues> values = indexer_.services().files->values(folder);
    if (!values || !values->isDirectory) return;
    ++result_.visited;
    const auto enclosing = ProjectRoots::root(fs::path(folder).parent_path(),
                                              /*scanContents=*/false, kProjectLookupLevels);
    if (enclosing) {
      project_ = enclosing->string();
      write(folder, *values, /*isProjectRoot=*/false, owner);
    } else if (ProjectRoots::isProjectRoot(folder, /*scanContents=*/true)) {
      project_ = folder;
      write(folder, *values, /*isProjectRoot=*/true, owner);
    } else {
      write(folder, *values, /*isProjectRoot=*/false, owner);
    }
  }

  bool isIndexRoot(const std::string& folder) const {
    const std::vector<std::string> roots = indexer_.indexRoots();
    return std::ranges::find(roots, folder) != roots.end();
  }

  // The batch goes to the writer, which commits it while the walk goes on.
  void flush() {
    writer_->add(std::exchange(pending_, {}), std::exchange(seen_, {}));
    pending_.reserve(kBatchSize);
    seen_.reserve(kBatchSize);
  }

  const FileIndexer& indexer_;
  MivoraStore& store_;
  std::stop_token stop_;
  CrawlScope scope_;
  bool everyEntryChanged_ = false;
  std::int64_t generation_ = 0;
  int ocrBudget_ = kOcrBudget;
  Result result_;
  std::vector<IndexEntry> pending_;
  std::vector<std::int64_t> seen_;
  CrawlWriter* writer_ = nullptr;  // the one `run` keeps
  bool keepFailed_ = false;  // a folder passed over could not keep the rows below it
  std::optional<std::string> project_;  // the project folder the walk is inside
  ImageTextReader images_;
  std::vector<StorageJudge::Waiting> knownWaiting_;  // as last seen
};

// Stored dates pass through a REAL of seconds, whose steps near today are about 0.24 µs;
// rounding both sides to whole microseconds keeps that noise away from the 1 ms line.
bool FileIndexer::isSameModification(Date stored, Date current) {
  using std::chrono::microseconds;
  const auto difference = std::chrono::round<microseconds>(stored.time_since_epoch()) -
                          std::chrono::round<microseconds>(current.time_since_epoch());
  return std::chrono::abs(difference) < kUnchangedTolerance;
}

FileIndexer::Services FileIndexer::Services::platformDefaults() {
  return {.files = platformDefault<FileEnumerator>(),
          .documents = platformDefault<DocumentText>(),
          .recognition = platformDefault<TextRecognition>(),
          .folderTags = platformDefault<FolderTags>(),
          .provenance = std::make_shared<const ProvenanceService>(ProvenanceService::Services{
              .attributes = platformDefault<ExtendedAttributes>(), .frontmost = nullptr}),
          .storage = StorageJudge::shared()};
}

FileIndexer::FileIndexer(std::shared_ptr<MivoraStore> store, IndexPolicy policy,
                         std::filesystem::path home, Services services)
    : store_(std::move(store)),
      policy_(std::move(policy)),
      home_(std::move(home)),
      services_(std::move(services)),
      folders_(StandardFolders::of(home_)),
      ocrScope_({folders_.downloads.string(), folders_.desktop.string(),
                 folders_.documents.string(), folders_.screenshots().string()}) {
  if (!services_.storage) services_.storage = StorageJudge::shared();
}

FileIndexer::Result FileIndexer::crawl(const std::vector<std::string>& roots,
                                       const std::map<std::string, std::string>& extraSources,
                                       std::stop_token stop) const {
  return Crawl(*this, std::move(stop), CrawlScope::full).run(roots, extraSources);
}

FileIndexer::Result FileIndexer::crawlSubtree(const std::string& folder,
                                              const std::optional<std::string>& sourceApp) const {
  std::map<std::string, std::string> owners;
  if (sourceApp) owners[folder] = *sourceApp;
  return Crawl(*this, std::stop_token(), CrawlScope::subtree).run({folder}, owners);
}

std::filesystem::path FileIndexer::crawlLockFile(const std::filesystem::path& index) {
  return index.string() + "-crawl.lock";
}

std::string FileIndexer::crawlWaitNotice(const std::filesystem::path& lockFile) {
  return "waiting for another crawl of the same file index to end: it holds the lock " +
         lockFile.string() + " (waiting at most " + std::to_string(kCrawlLockPatience.count()) +
         " minutes)";
}

std::vector<std::string> FileIndexer::indexRoots() const {
  std::vector<std::string> roots = {MivoraStore::canonical(home_.string())};
  for (const Url& extra : policy_.extraRoots)
    roots.push_back(MivoraStore::canonical(extra.filePath()));
  return roots;
}

void FileIndexer::refresh(std::string_view reportedPath,
                          const std::optional<std::string>& sourceApp,
                          const std::optional<std::filesystem::path>& root) const {
  ChangeBatch batch(*this);
  batch.add(reportedPath, sourceApp, root);
  batch.finish();
}

void FileIndexer::ChangeBatch::add(std::string_view reportedPath,
                                   const std::optional<std::string>& sourceApp,
                                   const std::optional<std::filesystem::path>& root) {
  // Once a write failed, the paths after it are kept untried: each would wait for the same
  // database and fail alike.
  if (!unwritten_.empty()) {
    unwritten_.emplace_back(reportedPath);
    return;
  }
  MivoraStore& store = indexer_.store();
  FileEnumerator& files = *indexer_.services().files;
  // Made canonical, a symbolic link would name its target; the crawl drops links, FIFOs,
  // sockets and devices, and so does a refresh, by the entry's own path.
  if (const std::optional<FileValues> reported = files.values(reportedPath);
      reported && !reported->isDirectory && !reported->isRegularFile) {
    writeAfterFiles(reportedPath, [&] { return store.removeExactly(ownPath(reportedPath)); });
    return;
  }
  const std::string path = MivoraStore::canonical(reportedPath);
  const auto status = UserStorage::shared()->status(path, /*followLinks=*/false);
  if (status.pending()) return;  // its storage waits: the index keeps what it had
  const bool gone = status.absent() && (status.error == ENOENT || status.error == ENOTDIR);
  if (gone || lastComponent(path).starts_with('.') ||
      !isIndexable(path, root.value_or(indexer_.home()), indexer_.policy())) {
    writeAfterFiles(reportedPath, [&] { return store.remove(path); });
    return;
  }
  const std::optional<FileValues> values = files.values(path);
  if (!values) return;  // unreadable for now: the index keeps what it had
  if (values->isDirectory) {
    writeAfterFiles(reportedPath,
                    [&] { return !indexer_.crawlSubtree(path, sourceApp).writeFailed; });
    return;
  }
  if (!values->isRegularFile) {
    writeAfterFiles(reportedPath, [&] { return store.remove(path); });
    return;
  }
  const auto enclosing = ProjectRoots::root(path, /*scanContents=*/false, kProjectLookupLevels);
  int unlimitedBudget = std::numeric_limits<int>::max();
  int uncounted = 0;
  files_.push_back(indexer_.makeEntry(path, *values, /*isDirectory=*/false,
                                      /*isProjectRoot=*/false,
                                      enclosing ? enclosing->string() : std::string(), sourceApp,
                                      unlimitedBudget, uncounted, images_));
  filePaths_.emplace_back(reportedPath);
  if (files_.size() >= kBatchSize) finish();
}

void FileIndexer::ChangeBatch::writeAfterFiles(std::string_view reportedPath,
                                               const std::function<bool()>& write) {
  finish();
  if (!unwritten_.empty() || !write()) unwritten_.emplace_back(reportedPath);
}

void FileIndexer::ChangeBatch::finish() {
  if (files_.empty()) return;
  if (const std::optional<std::int64_t> used =
          indexer_.store().upsertChanged(files_, generation_)) {
    generation_ = *used;
  } else {
    unwritten_.insert(unwritten_.end(), filePaths_.begin(), filePaths_.end());
  }
  files_.clear();
  filePaths_.clear();
}

bool FileIndexer::isIndexable(std::string_view path, const std::filesystem::path& home,
                              const IndexPolicy& policy) {
  // The policy's test covers the extensions of media libraries as well.
  if (policy.isExcluded(path)) return false;
  const std::string homePath = MivoraStore::canonical(home.string()) + "/";
  std::string_view relative = path;
  if (relative.starts_with(homePath)) relative.remove_prefix(homePath.size());
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, slash - start);
    if (!component.empty() &&
        (component.starts_with('.') ||
         IndexPolicy::defaultExcludedFolderNames().contains(std::string(component))))
      return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace mivora
