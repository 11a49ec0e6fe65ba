#pragma once

#include <chrono>
#include <cstddef>
#include <atomic>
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
#include <unordered_map>
#include <tuple>
#include <vector>

#include "core/runtime/Date.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/DatabaseFile.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/CodeChunk.h"
#include "core/store/FailureAnswer.h"
#include "core/store/FileRecord.h"
#include "core/store/IndexEntry.h"

namespace mivora {

// The file index: one SQLite database with a row per indexed file or folder, the words
// extracted from it for full-text search, a vocabulary of those words and the code chunks
// of source files.
//
// A serialised service: every write takes the store's mutex for its whole run, so writes run
// one at a time. Queries of a file index run on a read-only connection of their own, one at a
// time, and see only committed batches (the write-ahead log), so a query never waits for a
// crawl's batch nor sees half of one; an index in memory has one connection, which queries
// share with the writes. A query given a stop token that is requested while it runs stops
// early with what it read so far: a search that was replaced frees the connection at once.
// Any thread.
//
// Failures never reach callers: a write batch is one immediate transaction rolled back whole
// on failure, a query returns what it read before the failure (an empty result when nothing
// could be read), and counts give 0.
//
// A file that an operation finds damaged (past the opening's checks) is deleted with its
// "-wal" and "-shm" files when the operation ends and the index starts afresh, empty, as
// opening does with a damaged file; whoever set `onStartedAfresh` is told, so that a crawl
// fills it again. Once per store: damaged again, the fresh file is left failing.
class MivoraStore {
 public:
  // Waits between opening attempts; tests replace it so they need not sleep.
  using Pause = DatabaseFile::Pause;

  struct StoredModification {
    std::int64_t id;
    std::optional<Date> modified;
    // Its contents are still to be read (`IndexEntry::unread`).
    bool unread = false;
    friend bool operator==(const StoredModification&, const StoredModification&) = default;
  };

  struct IndexedRecord {
    std::int64_t id;
    FileRecord record;
    friend bool operator==(const IndexedRecord&, const IndexedRecord&) = default;
  };

  // The filters of `recent`; each applies only when set.
  struct RecentQuery {
    std::optional<bool> directoriesOnly;
    std::optional<std::set<std::string>> extensions;  // compared as given; empty means any
    std::optional<DateInterval> modifiedIn;           // modified, created or added within it
    std::optional<std::string> pathContaining;        // the whole name of a folder above the entry
    std::optional<std::vector<std::string>> under;    // entries strictly below one of the folders
    bool projectsOnly = false;                        // entries that are their own project root
    // Entries whose name begins with `namePrefix` (ASCII letters in any case) or that lie
    // strictly below one of `folders`.
    struct NamedOrBelow {
      std::string namePrefix;
      std::vector<std::string> folders;
    };
    std::optional<NamedOrBelow> namedOrBelow;
    int limit = 0;
  };

  // A file of another version is emptied at opening and filled again by the next crawl; the
  // version moves whenever stored values change meaning. 3: the added date is the birth time,
  // no longer the inode change time. 4: the full-text table keeps 2- and 3-character
  // prefixes and the modification-time index holds the folder flag and path. 5: indexes on the
  // extension, name and the other two dates, and a modification-time index that holds them.
  static constexpr int kSchemaVersion = 5;
  // The store's name in the failure report.
  static constexpr std::string_view kReportName = "file index";
  static constexpr int kOpeningAttempts = DatabaseFile::kOpeningAttempts;
  static constexpr std::chrono::milliseconds kRetryPause = DatabaseFile::kRetryPause;
  // `records(ids:)` asks for this many ids per statement.
  static constexpr std::size_t kIdBatchSize = 500;

  // Where the file index lives: the data folder's "mivora-index.sqlite".
  static std::filesystem::path defaultLocation();

  // Opens (creating, repairing or rebuilding as needed) the index at `location`, or an
  // in-memory index without one, or when the file cannot be opened after three attempts.
  // Never fails; may pause up to three times 250 ms before falling back to memory.
  explicit MivoraStore(std::optional<std::filesystem::path> location,
                       Pause pause = DatabaseFile::sleepFor);
  // Opens the index file as it stands, for reading only: no preparation, repair or rebuild,
  // and nothing written to it (see `SQLiteDatabase::openReadOnly`); every write is refused and
  // dropped like a failed one. Nothing when the file cannot be read as an index of
  // `kSchemaVersion`.
  static std::unique_ptr<MivoraStore> openReadOnly(const std::filesystem::path& file);
  ~MivoraStore();
  MivoraStore(const MivoraStore&) = delete;
  MivoraStore& operator=(const MivoraStore&) = delete;

  // The file the store was created for, also when it fell back to memory.
  const std::optional<std::filesystem::path>& location() const { return location_; }
  // Whether the store was created for a file but keeps its index in memory, as the file could
  // not be opened: nothing it writes outlives the process. Any thread.
  bool keptInMemory() const;

  // Lets go of the database file so that it can be deleted while others still hold the store:
  // waits for the running operation, closes the connection, and from then on every query
  // finds nothing and every write is refused (and dropped, like any failed write). Any thread.
  void close();
  bool isClosed() const;

  // Told each time the store has replaced a damaged file with an empty index, on the thread of
  // the operation that found the damage, with no lock of the store held. Any thread.
  void onStartedAfresh(std::function<void()> handler);

  // The form of a path used for every look-up: absolute, "." and ".." removed, symbolic
  // links resolved. A path that does not exist keeps its missing components after its
  // deepest existing ancestor's resolved path. Pure; any thread.
  static std::string canonical(std::string_view path);

  // --- Writing (one crawl: nextGeneration, look-ups, markSeen/upsert batches, sweep) ---

  // A generation above every one handed out before and above every row's generation.
  std::int64_t nextGeneration();
  // The stored row of the path exactly as given (not made canonical). An entry upserted as
  // `unread` stays so until an entry of the same path is upserted without it, or its row goes.
  std::optional<StoredModification> storedModification(std::string_view path);
  // The failure of the reader of the file at the path (exactly as given) that an upserted entry
  // recorded (`IndexEntry::failedRead`); nothing when none is recorded or it cannot be read.
  // A failure stays recorded until the file's row leaves the index, or a later failure of the
  // same file replaces it.
  std::optional<FailedRead> failedRead(std::string_view path);
  // The document at the path as it was when its storage did not answer, recorded
  // (`IndexEntry::waitingRead`); nothing when none is recorded or it cannot be read.
  std::optional<WaitingRead> waitingRead(std::string_view path);
  // Up to `limit` paths of documents marked unread (`IndexEntry::unread`) but not waiting on
  // their storage: those a reader may read now. Empty when none, or it cannot be read.
  std::vector<std::string> readableUnreadDocuments(int limit);
  // Stamps unchanged entries with the crawl's generation; one transaction. Like every write, it
  // never lowers a row's generation: a row a newer crawl or change batch wrote meanwhile stays
  // that one's, so that one's sweep keeps it. False when the stamps could not be written.
  bool markSeen(const std::vector<std::int64_t>& ids, std::int64_t generation);
  // Inserts or replaces each entry with its text, chunks and reader failure; one transaction, so a failing
  // entry leaves the whole batch unwritten. An existing path keeps its row id, and its
  // generation when that is newer. During a first
  // crawl every `kFirstCrawlBatchesPerMerge`th batch is followed by `mergeCrowdedSegments`.
  // False when the batch could not be written.
  bool upsert(const std::vector<IndexEntry>& entries, std::int64_t generation);
  static constexpr std::int64_t kFirstCrawlBatchesPerMerge = 250;
  // Upserts entries of a change batch as `upsert` does, under `generation` while no newer one
  // has been handed out or written since, and under a new generation otherwise (also for 0, the
  // batch's first write); returns the generation used, for the batch's next write. So a batch
  // spends one generation however many transactions it takes, and its rows stay newer than
  // those of any crawl that began before they were written. Nothing when the batch could not
  // be written.
  std::optional<std::int64_t> upsertChanged(const std::vector<IndexEntry>& entries,
                                            std::int64_t generation);

  // Stamps the entry `folder` and every entry below it with the crawl's generation, as
  // `markSeen` does: a folder whose storage did not answer keeps what was found in it before.
  // False when the stamps could not be written.
  bool keepBelow(std::string_view folder, std::int64_t generation);
  // Removes every entry at or below each root (made canonical) whose generation is older
  // than `olderThan`; returns the number of entries removed. Nothing when the sweep failed
  // (rolled back: nothing removed), or when `olderThan` was handed out blind and may lie below
  // current rows, so it must not sweep: either way, what is gone is still listed.
  std::optional<int> sweep(const std::vector<std::string>& roots, std::int64_t olderThan);
  // Removes the entry at the canonical path and every entry below it. False when the removal
  // failed: nothing was removed.
  bool remove(std::string_view path);
  // Removes the entry at the path exactly as given and every entry below it: the entry of a
  // symbolic link itself, which `remove` would resolve to its target's. False as for `remove`.
  bool removeExactly(std::string_view path);
  // Empties the index, recorded reader failures included; the generation counter stays. False when the wipe failed part-way
  // (the statements before the failing one stay done), so a caller never shows a failed
  // wipe as done.
  bool removeAll();
  std::int64_t count();
  // A crawl into an empty index leaves out the indexes whose keys it brings in no order (name,
  // symbol, the dates, extension, project), and builds them once at its end
  // (`buildLookupIndexes`), instead of rewriting most of their leaves at every batch. True when
  // they were left out; false, leaving them, when the index holds entries. Queries and listings
  // answer the same meanwhile, reading the table.
  bool deferLookupIndexes();
  // Builds the look-up indexes that are missing; also run at every opening, for a crawl that
  // stopped before building them. A first crawl also writes with settings of its own (a longer
  // log between checkpoints, full-text levels merged at 64 segments), which end here and with
  // every opening.
  void buildLookupIndexes();
  // Merges every full-text level that holds 16 segments or more, in steps of one transaction
  // each; run every `kFirstCrawlBatchesPerMerge` batches of a first crawl, and when it has
  // ended, before `buildLookupIndexes`, so later writes find no such level to merge.
  void mergeCrowdedSegments();

  // A value the index keeps about its own contents in `meta` (not the store's own "schema" and
  // "generation"); absent when unset or unreadable.
  std::optional<std::string> metaValue(std::string_view key);
  // False when the key is one of the store's own or the value could not be written.
  bool setMetaValue(std::string_view key, std::string_view value);

  // --- Queries ---

  // Row ids whose text holds the term (as a phrase; a prefix match when `prefix`), at most
  // `limit`: the entries holding it in their name first (for a prefix, those holding the whole
  // term before those holding a longer word; then those whose folder path holds it too; then
  // shorter names and paths first), then those holding it in their folder path, then the
  // others, these two groups newest entry first. No look-up ranks every match, so the cost
  // follows the limit, not the number of matches.
  std::vector<std::int64_t> matches(std::string_view term, bool prefix, int limit,
                                    std::stop_token stop = {});
  // Row ids holding every term, the last one as a prefix; needs at least two terms. Ordered
  // and bounded as `matches`.
  std::vector<std::int64_t> matchesAll(const std::vector<std::string>& terms, int limit,
                                       std::stop_token stop = {});
  // Index look-ups that near words may still cost, shared by the words of one request: each
  // spelling one edit away from a word is looked up on its own.
  struct NearWordBudget {
    std::size_t spellings;
  };
  // Indexed words one edit from the term with its first character, most frequent first.
  std::vector<std::string> vocabulary(std::string_view near, int limit, std::stop_token stop = {});
  // The same, its spellings taken from the budget: a term with more spellings than the budget
  // has left gets no words and leaves it as it was.
  std::vector<std::string> vocabulary(std::string_view near, int limit, NearWordBudget& budget,
                                      std::stop_token stop = {});
  std::unordered_map<std::int64_t, FileRecord> records(const std::vector<std::int64_t>& ids,
                                                       std::stop_token stop = {});
  // Entries passing every set filter, newest modification first (entries without one last).
  std::vector<IndexedRecord> recent(const RecentQuery& query, std::stop_token stop = {});
  // The same entries handed over one at a time, in the same order, until `visit` returns false:
  // a caller that needs only the first few that pass its own tests reads no more than those.
  // `visit` runs while the index is being read, so it should be quick.
  using RecordVisitor = std::function<bool(IndexedRecord&&)>;
  void recent(const RecentQuery& query, const RecordVisitor& visit, std::stop_token stop = {});
  // How SQLite reads the index for `recent` with this query: the detail lines of its query
  // plan, in plan order ("SEARCH files USING …", "SCAN files …"). For diagnostics and tests.
  std::vector<std::string> recentPlan(const RecentQuery& query);
  // Whether some entry has no modification date (a listing hands those over last).
  bool hasUndatedEntries(std::stop_token stop = {});
  std::optional<FileRecord> record(std::string_view path, std::stop_token stop = {});
  // The stored extracted text of the path; absent when empty.
  std::optional<std::string> content(std::string_view path);
  // Whether a record may be returned. Called inside the store's walk with the store's mutex
  // held, so it must not call back into the store.
  using RecordFilter = std::function<bool(const FileRecord&)>;
  // The newest files whose stored sender is one of the people and that `admit` (when set)
  // accepts; the limit counts admitted files only.
  std::vector<FileRecord> files(const std::vector<std::string>& fromSenders, int limit,
                                const RecordFilter& admit = {});
  std::vector<FileRecord> allRecords(int limit);
  // The database file and its write-ahead log on disk; 0 without a location.
  std::int64_t fileSizeBytes();
  // Chunks matching a caller-built code_fts expression, best first.
  std::vector<CodeHit> codeMatches(std::string_view expression,
                                   const std::optional<std::string>& language, int limit);
  // Chunks declaring the symbol (ignoring ASCII case), non-test files first.
  std::vector<CodeHit> codeDefinitions(std::string_view named, int limit,
                                       std::stop_token stop = {});
  std::int64_t codeChunkCount();
  // How many statements the queries above have run since the store opened, on whichever
  // connection answered them: what a search cost the index, counted.
  std::uint64_t statementsRead() const { return statementsRead_; }

 private:
  // One operation: holds the store's mutex for its whole run and, before letting go, starts
  // the index afresh when the operation found its file damaged; the handler is told once the
  // mutex is released.
  class Operation {
   public:
    explicit Operation(MivoraStore& store) : store_(store), lock_(store.mutex_) {}
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    MivoraStore& store_;
    std::unique_lock<std::mutex> lock_;
  };

  MivoraStore(std::filesystem::path location, std::unique_ptr<SQLiteDatabase> database);

  static std::unique_ptr<SQLiteDatabase> open(const std::optional<std::filesystem::path>& location,
                                              const Pause& pause);
  static std::unique_ptr<SQLiteDatabase> openReader(const std::filesystem::path& file);
  static void prepareSchema(SQLiteDatabase& database);
  static void addReadMarks(SQLiteDatabase& database);
  static void buildLookupIndexes(SQLiteDatabase& database);
  // Replaces a database found damaged by a new empty one, once per store and never after
  // `close`; mutex_ held. True when it did.
  bool startAfreshIfDamaged();

  // Runs `read` with the connection queries use, one query at a time, interrupted once `stop`
  // is requested.
  template <class Read>
  auto reading(const std::stop_token& stop, Read&& read);

  // `nextGeneration` with mutex_ held, inside the caller's transaction when it has one.
  std::int64_t handOutGeneration();
  // Whether no generation newer than `generation` has been handed out or written, by this store
  // or another on the same file; mutex_ held.
  bool isNewestGeneration(std::int64_t generation);
  void upsertEntry(const IndexEntry& entry, std::int64_t generation);
  // Raises the known highest generation of the rows to `generation`; called with mutex_ held.
  void noteRowGeneration(std::int64_t generation);
  std::vector<std::int64_t> matchingIds(SQLiteDatabase& database, const std::string& expression,
                                        const std::function<std::string()>& anywhere,
                                        const std::vector<std::string>& termWords, bool prefix,
                                        int limit);
  void recentOn(SQLiteDatabase& database, const RecentQuery& query, const RecordVisitor& visit,
                const std::stop_token& stop);
  // The statement of `recent` and its values, as the index reads for `query` now.
  std::pair<std::string, SQLiteDatabase::Values> recentStatement(SQLiteDatabase& database,
                                                                 const RecentQuery& query,
                                                                 const std::stop_token& stop);
  // Whether the date indexes hold fewer than `cap` entries in the range, kept while the
  // reading connection sees the index unchanged: typing a dated request asks it at every
  // keystroke, and at a million entries the count reads up to a quarter of the index.
  // An answer a stopped search may have cut short is not kept.
  bool fewDatedKept(SQLiteDatabase& database, const DateInterval& range, std::int64_t cap,
                    const std::stop_token& stop);

  // Lock order: readMutex_ before mutex_.
  mutable std::mutex readMutex_;
  mutable std::mutex mutex_;
  const std::optional<std::filesystem::path> location_;
  const Pause pause_;
  std::unique_ptr<SQLiteDatabase> database_;  // guarded by mutex_
  bool closed_ = false;                       // guarded by mutex_
  bool readOnly_ = false;                     // a file read in place is never replaced
  bool keptInMemory_ = false;                 // guarded by mutex_; see keptInMemory()
  DamageRecovery damageRecovery_;             // guarded by mutex_
  bool startedAfreshUntold_ = false;          // guarded by mutex_
  std::function<void()> startedAfreshHandler_;  // guarded by mutex_
  // Read-only, on the same file; null for an index in memory or once closed, when queries use
  // `database_`.
  std::unique_ptr<SQLiteDatabase> reader_;  // guarded by readMutex_
  bool readerFoundDamage_ = false;          // guarded by mutex_
  // Batches written since a first crawl deferred the look-up indexes; none outside one.
  std::optional<std::int64_t> firstCrawlBatches_;  // guarded by mutex_
  // `fewDatedKept`'s answers by range start, end and cap, for the reader as of `dataVersion`
  // (SQLite's count of other connections' commits it has seen); guarded by readMutex_.
  struct FewDatedAnswers {
    const SQLiteDatabase* reader = nullptr;
    std::optional<std::int64_t> dataVersion;
    std::map<std::tuple<double, double, std::int64_t>, bool> answers;
  };
  FewDatedAnswers fewDatedAnswers_;
  // Set once the file was started afresh: the reader still holds the old one.
  std::atomic<bool> readerStale_ = false;
  std::atomic<std::uint64_t> statementsRead_ = 0;
  // Generations handed out when neither the counter nor the rows could be read, so they may
  // be lower than rows already stored; sweeping with them could delete current entries.
  std::set<std::int64_t> unsweepableGenerations_;  // guarded by mutex_
  // The highest generation any row carries, once it has been read; absent before.
  std::optional<std::int64_t> highestRowGeneration_;  // guarded by mutex_
};

}  // namespace mivora
