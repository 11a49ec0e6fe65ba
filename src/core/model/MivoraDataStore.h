#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/CandidateUsage.h"
#include "core/model/ChoiceRecord.h"
#include "core/model/ClipboardEntry.h"
#include "core/model/SearchHistory.h"
#include "core/model/UsageRecord.h"
#include "core/model/WindowObservation.h"
#include "core/runtime/Date.h"
#include "core/sqlite/DamageRecovery.h"

namespace mivora {

class Clock;
class RecordsDatabase;

// The single owner of the persisted records: clipboard history, usage counters, search
// history and window observations, in `records.sqlite` in the data folder.
//
// A serialised service: any thread may call, each operation runs whole under one lock and
// blocks its caller until done (callers off the main thread as they need). Operations never
// fail towards the caller: a failed read answers empty, a failed write is rolled back whole.
// Records handed out are copies. Open counts, last-opened dates and remembered choices are
// cached in memory until the next write that changes them; a cached answer never waits for a
// write under way (which may wait seconds on a store another process holds).
class MivoraDataStore {
 public:
  // One window as the window source sees it.
  struct ObservedWindow {
    std::string appName;
    std::optional<std::string> bundleId;
    std::string windowTitle;
  };

  // The store in the data folder, or an in-memory one. A store file that cannot be read is
  // moved aside and replaced by a fresh one; any other failure to open is fatal. Damage that
  // only a later statement finds is treated the same way, once per store: the operation that
  // found it runs again on the fresh store.
  // `clock` dates every record.
  MivoraDataStore(bool inMemory, std::shared_ptr<const Clock> clock);
  // The store in `databaseFile` (its folder is created when missing); fatal failures as above.
  MivoraDataStore(const std::filesystem::path& databaseFile, std::shared_ptr<const Clock> clock);
  // Would silently mean `inMemory`.
  MivoraDataStore(const char*, std::shared_ptr<const Clock>) = delete;
  ~MivoraDataStore();

  // Stores a copied text, trimmed at both ends, and keeps the `maxEntries` newest entries. A
  // text already stored is refreshed instead (its time, and the metadata given), without
  // trimming. Returns the entry's id; absent for a blank text and when a new entry could not
  // be kept. The text is read where it is (trimmed, counted and written without a copy of its
  // own), and told apart from the stored copies by its digest, not compared with them.
  std::optional<std::string> recordClipboard(std::string_view text,
                                             std::optional<std::string> originApp,
                                             std::optional<std::string> sourceUrl,
                                             std::optional<std::string> windowTitle,
                                             std::size_t maxEntries);
  // Newest first, at most `limit` (none for 0). With `openingCharacters`, each entry's
  // `content` is only its first that many characters (code points) and `contentIsWhole` tells
  // whether that is all of it: the rest of a long copy is never handed out. Up to
  // `ClipboardEntry::kOpeningCharacters`, the openings kept beside the copies answer, so the
  // bytes read per entry stay the same however long the copies are.
  std::vector<ClipboardEntry> fetchRecentClipboard(
      std::size_t limit, std::optional<std::size_t> openingCharacters = std::nullopt);
  // The whole text of the entry `id`; absent when there is none (or the store cannot be read).
  std::optional<std::string> fetchClipboardContent(const std::string& id);
  // False when the deletion failed (nothing was deleted then).
  bool clearClipboardHistory();

  std::unordered_map<std::string, std::int64_t> fetchUsageCounts();
  std::unordered_map<std::string, Date> fetchUsageLastOpened();
  // Counts one opening; the type of the first opening stays.
  void recordUsage(const std::string& candidateId, const std::string& candidateType);
  std::optional<CandidateUsage> fetchUsage(const std::string& candidateId);
  std::vector<UsageRecord> fetchUsageRecords();  // in no particular order
  std::unordered_map<std::string, CandidateUsage> fetchAllUsage();

  // Adds one search-history row; nothing is de-duplicated.
  void recordSearch(const std::string& query, const std::optional<std::string>& selectedCandidateId,
                    const std::optional<std::string>& candidateType,
                    std::optional<std::int64_t> selectedRank,
                    const std::optional<std::string>& topCandidateId);
  // Deletes every search-history row and forgets the choices learned from them; usage counts
  // and clipboard entries stay. False when the deletion failed.
  bool clearSearchHistory();
  // The newest `limit` search-history rows, newest first (empty queries included).
  std::vector<SearchHistory> fetchSearchHistory(std::size_t limit);
  // The choices among the newest 5000 search-history rows, newest first: rows with a chosen
  // result and a non-empty query.
  std::vector<ChoiceRecord> fetchChoiceRecords();
  // Candidate id → affinity in (0, 1) of the remembered choices to `query`, now.
  std::unordered_map<std::string, double> fetchQueryAffinities(std::string_view query);
  std::size_t choiceCount();

  // Records the sighting of each window, now; a window seen before only has its time renewed.
  void updateWindowObservations(const std::vector<ObservedWindow>& observations);
  // Most recently seen first.
  std::vector<WindowObservation> fetchWindowObservations();

  // Folds the store's write-ahead log into its file and empties it: what the program does last
  // before it ends without closing the store, so that the store does not lie on the disk twice.
  void emptyLog();

 private:
  using ChoiceList = std::shared_ptr<const std::vector<ChoiceRecord>>;

  template <class Work>
  bool inUnitOfWork(Work&& work);
  template <class Work>
  bool saveUnitOfWork(Work& work);
  template <class Read>
  auto readOrEmpty(Read&& read) -> decltype(read());
  bool startAfreshIfDamaged();
  // After a write that may have been large, or freed much: see `RecordsDatabase::settle`.
  void settle();
  std::unordered_map<std::string, CandidateUsage> allUsage();
  // The remembered choices, read and cached when missing; takes the locks it needs.
  ChoiceList choiceRecords();
  ChoiceList cachedChoiceRecords();

  std::mutex mutex_;
  const std::optional<std::filesystem::path> file_;  // absent for a store in memory
  const std::shared_ptr<const Clock> clock_;
  std::unique_ptr<RecordsDatabase> database_;        // guarded by mutex_
  DamageRecovery damageRecovery_;                    // guarded by mutex_
  // Taken after mutex_ when both are held, and held only to read or change a cache.
  std::mutex cacheMutex_;
  // Each changed only while mutex_ is held too.
  std::optional<std::unordered_map<std::string, std::int64_t>>
      usageCountsCache_;  // guarded by cacheMutex_
  std::optional<std::unordered_map<std::string, Date>>
      usageLastOpenedCache_;       // guarded by cacheMutex_
  ChoiceList choiceRecordsCache_;  // guarded by cacheMutex_; null while absent
};

}  // namespace mivora
