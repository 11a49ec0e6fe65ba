#include "core/model/MivoraDataStore.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/model/QueryMemory.h"
#include "core/model/RecordsDatabase.h"
#include "core/model/SecretMasker.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Fatal.h"
#include "core/runtime/Text.h"
#include "core/runtime/Uuid.h"
#include "core/sqlite/FullDisk.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr const char* kDatabaseFileName = "records.sqlite";
// Remembered choices are read from at most this many of the newest search-history rows.
constexpr std::int64_t kChoiceRowsRead = 5000;

using Error = RecordsDatabase::Error;

std::unique_ptr<RecordsDatabase> openOrStop(const auto& open) {
  try {
    return open();
  } catch (const Error& error) {
    fatal(std::string("Initialising the record store's container failed: ") + error.what());
  }
}

std::int64_t asSqlCount(std::size_t count) {
  return static_cast<std::int64_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::int64_t>::max()));
}

// The code only: SQLite's message may quote the statement.
void report(const char* what, const Error& error) {
  if (FullDisk::tell("records store", error.code)) return;
  FailureReport::shared().note("records store", std::string(what) + " the store failed (SQLite "
                                                "code " + std::to_string(error.code) + ")");
}

// Inside a unit of work a failed lookup counts as finding nothing, unless SQLite ended the
// transaction with the failure: then the unit of work fails as a whole.
template <class Lookup>
auto lookupOrNothing(RecordsDatabase& database, Lookup&& lookup) -> decltype(lookup()) {
  try {
    return lookup();
  } catch (const Error&) {
    if (!database.inTransaction()) throw;
    return {};
  }
}

// The entry of the copy with this digest and length in bytes, the first stored: copies are
// told apart by their digests, never compared whole.
std::optional<std::string> findClipboardEntry(RecordsDatabase& database, const std::string& digest,
                                              std::size_t bytes) {
  auto find = database.prepare(
      "SELECT id FROM ClipboardEntry WHERE contentDigest = ? AND contentBytes = ? "
      "ORDER BY rowid LIMIT 1");
  find.bind(digest, asSqlCount(bytes));
  if (!find.step()) return std::nullopt;
  return find.text(0);
}

// Keeps the `maxEntries` newest entries. Returns whether the entry `keptId` is among them; a
// failed listing deletes nothing.
bool trimClipboard(RecordsDatabase& database, std::size_t maxEntries, const std::string& keptId) {
  const auto newestFirst = lookupOrNothing(database, [&] {
    auto list =
        database.prepare("SELECT id FROM ClipboardEntry ORDER BY timestamp DESC, rowid DESC");
    std::vector<std::string> ids;
    while (list.step()) ids.push_back(list.text(0));
    return ids;
  });
  if (newestFirst.size() <= maxEntries) return true;
  auto removeEntry = database.prepare("DELETE FROM ClipboardEntry WHERE id = ?");
  auto removeContent = database.prepare("DELETE FROM ClipboardContent WHERE id = ?");
  for (auto id = newestFirst.begin() + static_cast<std::ptrdiff_t>(maxEntries);
       id != newestFirst.end(); ++id) {
    removeEntry.reset();
    removeEntry.bind(*id).run();
    removeContent.reset();
    removeContent.bind(*id).run();
  }
  const auto kept = newestFirst.begin() + static_cast<std::ptrdiff_t>(maxEntries);
  return std::find(newestFirst.begin(), kept, keptId) != kept;
}

// The entries of a listing, each with its stored opening as `content`, and whether that opening
// is the whole copy.
constexpr const char* kSelectClipboardEntries =
    "SELECT id, opening, timestamp, charCount, originApp, sourceUrl, windowTitle, contentBytes "
    "FROM ClipboardEntry ORDER BY timestamp DESC, rowid DESC LIMIT ?";

ClipboardEntry clipboardEntryFromRow(const RecordsDatabase::Statement& row) {
  // Read as stored: charCount is not counted again.
  ClipboardEntry entry{.id = row.text(0),
                       .content = row.text(1),
                       .timestamp = row.date(2),
                       .charCount = row.integer(3),
                       .originApp = row.optionalText(4),
                       .sourceUrl = row.optionalText(5),
                       .windowTitle = row.optionalText(6)};
  entry.contentIsWhole = static_cast<std::int64_t>(entry.content.size()) == row.integer(7);
  return entry;
}

// Cuts the entry's content to its first `characters` code points.
void keepOpening(ClipboardEntry& entry, std::size_t characters) {
  const std::size_t kept = ClipboardEntry::openingOf(entry.content, characters).size();
  if (kept == entry.content.size()) return;
  entry.content.resize(kept);
  entry.contentIsWhole = false;
}

CandidateUsage usageFromRow(const RecordsDatabase::Statement& row) {
  return CandidateUsage{.candidateId = row.text(0),
                        .candidateType = row.text(1),
                        .openCount = row.integer(2),
                        .lastOpenedAt = row.date(3)};
}

constexpr const char* kSelectUsage =
    "SELECT candidateId, candidateType, openCount, lastOpenedAt FROM CandidateUsage";

// A result's id as the store keeps it: an address in it (a visit's, a browser tab's) loses
// its password and its token-like parameters, as everywhere the program stores addresses.
std::string storableId(const std::string& id) { return SecretMasker::storableAddress(id); }

std::optional<std::string> storableId(const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  return storableId(*id);
}

}  // namespace

MivoraDataStore::MivoraDataStore(bool inMemory, std::shared_ptr<const Clock> clock)
    : file_(inMemory ? std::optional<std::filesystem::path>()
                     : paths::dataFolder() / kDatabaseFileName),
      clock_(std::move(clock)),
      database_(openOrStop([this] {
        return file_ ? RecordsDatabase::openFile(*file_) : RecordsDatabase::openInMemory();
      })) {}

MivoraDataStore::MivoraDataStore(const std::filesystem::path& databaseFile,
                                 std::shared_ptr<const Clock> clock)
    : file_(databaseFile),
      clock_(std::move(clock)),
      database_(openOrStop([this] { return RecordsDatabase::openFile(*file_); })) {}

MivoraDataStore::~MivoraDataStore() = default;

// Runs `work` in one transaction; returns whether it was saved. A failure rolls it all back.
// When the work found the store damaged, even in a failure it got past, it runs once more on
// the fresh store that replaces the damaged one.
template <class Work>
bool MivoraDataStore::inUnitOfWork(Work&& work) {
  const bool saved = saveUnitOfWork(work);
  if (!startAfreshIfDamaged()) return saved;
  return saveUnitOfWork(work);
}

template <class Work>
bool MivoraDataStore::saveUnitOfWork(Work& work) {
  try {
    RecordsDatabase::Transaction transaction(*database_);
    work(*database_);
    transaction.commit();
    return true;
  } catch (const Error& error) {
    report("saving to", error);
    return false;
  }
}

// A failed read answers empty; a read that found the store damaged is answered by the fresh
// store that replaces it.
template <class Read>
auto MivoraDataStore::readOrEmpty(Read&& read) -> decltype(read()) {
  const auto readOnce = [&]() -> decltype(read()) {
    try {
      return read();
    } catch (const Error& error) {
      report("reading", error);
      return {};
    }
  };
  auto answer = readOnce();
  if (startAfreshIfDamaged()) answer = readOnce();
  return answer;
}

// Once per store: a statement that found the file damaged has it moved aside and replaced by
// a fresh store, as opening does with an unreadable file. Should even that fail, the store
// keeps working in memory for the rest of the run.
bool MivoraDataStore::startAfreshIfDamaged() {
  if (!database_->damage() || !damageRecovery_.takeFreshStart()) return false;
  {
    std::lock_guard caches(cacheMutex_);
    usageCountsCache_.reset();
    usageLastOpenedCache_.reset();
    choiceRecordsCache_.reset();
  }
  if (!file_) {
    database_ = openOrStop([] { return RecordsDatabase::openInMemory(); });
    return true;
  }
  try {
    database_ = RecordsDatabase::replaceDamaged(std::move(database_), *file_);
  } catch (const Error& error) {
    report("starting afresh", error);
    database_ = openOrStop([] { return RecordsDatabase::openInMemory(); });
  }
  return true;
}

void MivoraDataStore::settle() {
  try {
    database_->settle();
  } catch (const Error& error) {
    report("giving back space of", error);
  }
}

void MivoraDataStore::emptyLog() {
  std::lock_guard lock(mutex_);
  try {
    database_->emptyLog();
  } catch (const Error& error) {
    report("emptying the log of", error);
  }
}

// --- clipboard ---

std::optional<std::string> MivoraDataStore::recordClipboard(std::string_view text,
                                                            std::optional<std::string> originApp,
                                                            std::optional<std::string> sourceUrl,
                                                            std::optional<std::string> windowTitle,
                                                            std::size_t maxEntries) {
  // The copy is read where it is, once per step (it may be a file of hundreds of megabytes),
  // and written to the store from there; only a text that is not valid UTF-8 is copied, to be
  // repaired.
  std::string repaired;
  if (!text::isValidUtf8(text)) {
    repaired = text::repairedUtf8(text);
    text = repaired;
  }
  const std::string_view content = text::trimmedWhitespaceView(text);
  if (content.empty()) return std::nullopt;
  const std::string digest = ClipboardEntry::digestOf(content);
  // Counted before the store is taken, so that a request reading the store meanwhile does not
  // wait for the count of a large copy; a repeated copy's count goes unused.
  const auto charCount = static_cast<std::int64_t>(text::graphemeCount(content));

  std::lock_guard lock(mutex_);
  std::optional<std::string> existingId;
  std::string newId;
  bool newEntryKept = false;
  const bool saved = inUnitOfWork([&](RecordsDatabase& database) {
    existingId = lookupOrNothing(
        database, [&] { return findClipboardEntry(database, digest, content.size()); });
    const Date now = clock_->now();
    if (existingId) {
      // An absent argument keeps what is stored.
      database
          .prepare(
              "UPDATE ClipboardEntry SET timestamp = ?, originApp = coalesce(?, originApp), "
              "sourceUrl = coalesce(?, sourceUrl), windowTitle = coalesce(?, windowTitle) "
              "WHERE id = ?")
          .bind(now, originApp, sourceUrl, windowTitle, *existingId)
          .run();
      return;
    }
    // Made anew each time: the work runs again when it found the store damaged.
    const std::string id = randomUuid();
    database
        .prepare(
            "INSERT INTO ClipboardEntry (id, timestamp, charCount, originApp, sourceUrl, "
            "windowTitle, contentBytes, contentDigest, opening) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(id, now, charCount, originApp, sourceUrl, windowTitle, asSqlCount(content.size()),
              digest, ClipboardEntry::openingOf(content))
        .run();
    database.prepare("INSERT INTO ClipboardContent (id, content) VALUES (?, ?)")
        .bind(id)
        .bindBorrowedText(2, content)
        .run();
    newEntryKept = trimClipboard(database, maxEntries, id);
    newId = id;
  });
  if (saved && !existingId) settle();
  // A stored entry keeps its id even when refreshing it failed; a new one exists only if saved.
  if (existingId) return existingId;
  if (saved && newEntryKept) return newId;
  return std::nullopt;
}

std::vector<ClipboardEntry> MivoraDataStore::fetchRecentClipboard(
    std::size_t limit, std::optional<std::size_t> openingCharacters) {
  if (limit == 0) return {};
  std::lock_guard lock(mutex_);
  return readOrEmpty([&] {
    // The stored openings answer a listing; only a copy longer than its opening, listed whole
    // or with more than the opening, is read further, by id.
    auto select = database_->prepare(kSelectClipboardEntries);
    select.bind(asSqlCount(limit));
    std::vector<ClipboardEntry> entries;
    while (select.step()) entries.push_back(clipboardEntryFromRow(select));
    const bool openingSuffices =
        openingCharacters && *openingCharacters <= ClipboardEntry::kOpeningCharacters;
    for (ClipboardEntry& entry : entries) {
      if (!entry.contentIsWhole && !openingSuffices) {
        // One character more than the opening tells whether the copy goes on past it.
        auto more = database_->prepare(
            openingCharacters ? "SELECT substr(content, 1, ?) FROM ClipboardContent WHERE id = ?"
                              : "SELECT content FROM ClipboardContent WHERE id = ?");
        if (openingCharacters) {
          more.bind(asSqlCount(*openingCharacters + 1), entry.id);
        } else {
          more.bind(entry.id);
        }
        if (more.step()) {
          entry.content = more.text(0);
          entry.contentIsWhole = true;
        }
      }
      if (openingCharacters) keepOpening(entry, *openingCharacters);
    }
    return entries;
  });
}

std::optional<std::string> MivoraDataStore::fetchClipboardContent(const std::string& id) {
  std::lock_guard lock(mutex_);
  return readOrEmpty([&]() -> std::optional<std::string> {
    auto select = database_->prepare("SELECT content FROM ClipboardContent WHERE id = ?");
    select.bind(id);
    if (!select.step()) return std::nullopt;
    return select.text(0);
  });
}

bool MivoraDataStore::clearClipboardHistory() {
  std::lock_guard lock(mutex_);
  const bool cleared = inUnitOfWork([](RecordsDatabase& database) {
    database.prepare("DELETE FROM ClipboardEntry").run();
    database.prepare("DELETE FROM ClipboardContent").run();
  });
  if (cleared) settle();
  return cleared;
}

// --- usage ---

std::unordered_map<std::string, CandidateUsage> MivoraDataStore::allUsage() {
  return readOrEmpty([&] {
    auto select = database_->prepare(kSelectUsage);
    std::unordered_map<std::string, CandidateUsage> usage;
    while (select.step()) {
      CandidateUsage record = usageFromRow(select);
      usage.try_emplace(record.candidateId, std::move(record));
    }
    return usage;
  });
}

// A cached answer is read under the caches' lock alone, so a write waiting on a store another
// process holds does not hold it up. A missing one is read and kept under the store's lock,
// under which every write that changes it forgets it again after saving.
std::unordered_map<std::string, std::int64_t> MivoraDataStore::fetchUsageCounts() {
  {
    std::lock_guard caches(cacheMutex_);
    if (usageCountsCache_) return *usageCountsCache_;
  }
  std::lock_guard lock(mutex_);
  std::unordered_map<std::string, std::int64_t> counts;
  for (const auto& [id, usage] : allUsage()) counts.emplace(id, usage.openCount);
  std::lock_guard caches(cacheMutex_);
  usageCountsCache_ = counts;
  return counts;
}

std::unordered_map<std::string, Date> MivoraDataStore::fetchUsageLastOpened() {
  {
    std::lock_guard caches(cacheMutex_);
    if (usageLastOpenedCache_) return *usageLastOpenedCache_;
  }
  std::lock_guard lock(mutex_);
  std::unordered_map<std::string, Date> dates;
  for (const auto& [id, usage] : allUsage()) dates.emplace(id, usage.lastOpenedAt);
  std::lock_guard caches(cacheMutex_);
  usageLastOpenedCache_ = dates;
  return dates;
}

void MivoraDataStore::recordUsage(const std::string& givenId, const std::string& candidateType) {
  const std::string candidateId = storableId(givenId);
  std::lock_guard lock(mutex_);
  inUnitOfWork([&](RecordsDatabase& database) {
    const auto openCount = lookupOrNothing(database, [&]() -> std::optional<std::int64_t> {
      auto find = database.prepare("SELECT openCount FROM CandidateUsage WHERE candidateId = ?");
      find.bind(candidateId);
      if (!find.step()) return std::nullopt;
      return find.integer(0);
    });
    const Date now = clock_->now();
    if (openCount) {
      // The count stops at its largest value rather than wrapping.
      const std::int64_t counted =
          *openCount == std::numeric_limits<std::int64_t>::max() ? *openCount : *openCount + 1;
      database
          .prepare(
              "UPDATE CandidateUsage SET openCount = ?, lastOpenedAt = ? WHERE candidateId = ?")
          .bind(counted, now, candidateId)
          .run();
      return;
    }
    database
        .prepare(
            "INSERT INTO CandidateUsage (candidateId, candidateType, openCount, lastOpenedAt) "
            "VALUES (?, ?, ?, ?)")
        .bind(candidateId, candidateType, std::int64_t{1}, now)
        .run();
  });
  std::lock_guard caches(cacheMutex_);
  usageCountsCache_.reset();
  usageLastOpenedCache_.reset();
}

std::optional<CandidateUsage> MivoraDataStore::fetchUsage(const std::string& candidateId) {
  std::lock_guard lock(mutex_);
  return readOrEmpty([&]() -> std::optional<CandidateUsage> {
    auto select = database_->prepare(std::string(kSelectUsage) + " WHERE candidateId = ?");
    select.bind(storableId(candidateId));
    if (!select.step()) return std::nullopt;
    return usageFromRow(select);
  });
}

std::vector<UsageRecord> MivoraDataStore::fetchUsageRecords() {
  std::lock_guard lock(mutex_);
  std::vector<UsageRecord> records;
  for (auto& [id, usage] : allUsage()) {
    records.push_back({.candidateID = usage.candidateId,
                       .type = usage.candidateType,
                       .openCount = usage.openCount,
                       .lastOpenedAt = usage.lastOpenedAt});
  }
  return records;
}

std::unordered_map<std::string, CandidateUsage> MivoraDataStore::fetchAllUsage() {
  std::lock_guard lock(mutex_);
  return allUsage();
}

// --- search history and remembered choices ---

void MivoraDataStore::recordSearch(const std::string& query,
                                   const std::optional<std::string>& selectedCandidateId,
                                   const std::optional<std::string>& candidateType,
                                   std::optional<std::int64_t> selectedRank,
                                   const std::optional<std::string>& topCandidateId) {
  std::lock_guard lock(mutex_);
  inUnitOfWork([&](RecordsDatabase& database) {
    database
        .prepare(
            "INSERT INTO SearchHistory (id, query, selectedCandidateId, candidateType, "
            "timestamp, selectedRank, topCandidateId) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(randomUuid(), query, storableId(selectedCandidateId), candidateType,
              clock_->now(), selectedRank, storableId(topCandidateId))
        .run();
  });
  std::lock_guard caches(cacheMutex_);
  choiceRecordsCache_.reset();
}

bool MivoraDataStore::clearSearchHistory() {
  std::lock_guard lock(mutex_);
  const bool cleared = inUnitOfWork(
      [](RecordsDatabase& database) { database.prepare("DELETE FROM SearchHistory").run(); });
  {
    std::lock_guard caches(cacheMutex_);
    choiceRecordsCache_.reset();
  }
  if (cleared) settle();
  return cleared;
}

std::vector<SearchHistory> MivoraDataStore::fetchSearchHistory(std::size_t limit) {
  if (limit == 0) return {};
  std::lock_guard lock(mutex_);
  return readOrEmpty([&] {
    auto select = database_->prepare(
        "SELECT id, query, selectedCandidateId, candidateType, timestamp, selectedRank, "
        "topCandidateId FROM SearchHistory ORDER BY timestamp DESC, rowid DESC LIMIT ?");
    select.bind(asSqlCount(limit));
    std::vector<SearchHistory> rows;
    while (select.step()) {
      rows.push_back({.id = select.text(0),
                      .query = select.text(1),
                      .selectedCandidateId = select.optionalText(2),
                      .candidateType = select.optionalText(3),
                      .timestamp = select.date(4),
                      .selectedRank = select.optionalInteger(5),
                      .topCandidateId = select.optionalText(6)});
    }
    return rows;
  });
}

MivoraDataStore::ChoiceList MivoraDataStore::cachedChoiceRecords() {
  std::lock_guard caches(cacheMutex_);
  return choiceRecordsCache_;
}

MivoraDataStore::ChoiceList MivoraDataStore::choiceRecords() {
  if (ChoiceList cached = cachedChoiceRecords()) return cached;
  std::lock_guard lock(mutex_);
  auto choices = readOrEmpty([&] {
    auto select = database_->prepare(
        "SELECT query, selectedCandidateId, timestamp FROM SearchHistory "
        "ORDER BY timestamp DESC, rowid DESC LIMIT ?");
    select.bind(kChoiceRowsRead);
    std::vector<ChoiceRecord> list;
    while (select.step()) {
      auto query = select.text(0);
      auto chosen = select.optionalText(1);
      if (!chosen || query.empty()) continue;  // an empty but present id still counts
      list.push_back(
          {.query = std::move(query), .candidateID = std::move(*chosen), .date = select.date(2)});
    }
    return list;
  });
  auto list = std::make_shared<const std::vector<ChoiceRecord>>(std::move(choices));
  std::lock_guard caches(cacheMutex_);
  choiceRecordsCache_ = list;
  return list;
}

std::vector<ChoiceRecord> MivoraDataStore::fetchChoiceRecords() { return *choiceRecords(); }

std::unordered_map<std::string, double> MivoraDataStore::fetchQueryAffinities(
    std::string_view query) {
  return QueryMemory::affinities(query, *choiceRecords(), clock_->now());
}

std::size_t MivoraDataStore::choiceCount() { return choiceRecords()->size(); }

// --- windows ---

void MivoraDataStore::updateWindowObservations(const std::vector<ObservedWindow>& observations) {
  std::lock_guard lock(mutex_);
  inUnitOfWork([&](RecordsDatabase& database) {
    for (const ObservedWindow& window : observations) {
      const std::string id =
          WindowObservation::makeId(window.appName, window.bundleId, window.windowTitle);
      const bool seenBefore = lookupOrNothing(database, [&] {
        auto find = database.prepare("SELECT 1 FROM WindowObservation WHERE id = ?");
        find.bind(id);
        return find.step();
      });
      const Date now = clock_->now();
      if (seenBefore) {
        database.prepare("UPDATE WindowObservation SET lastObservedAt = ? WHERE id = ?")
            .bind(now, id)
            .run();
        continue;
      }
      database
          .prepare(
              "INSERT INTO WindowObservation (id, appName, bundleId, windowTitle, lastObservedAt) "
              "VALUES (?, ?, ?, ?, ?)")
          .bind(id, window.appName, window.bundleId, window.windowTitle, now)
          .run();
    }
  });
}

std::vector<WindowObservation> MivoraDataStore::fetchWindowObservations() {
  std::lock_guard lock(mutex_);
  return readOrEmpty([&] {
    auto select = database_->prepare(
        "SELECT id, appName, bundleId, windowTitle, lastObservedAt FROM WindowObservation "
        "ORDER BY lastObservedAt DESC, rowid DESC");
    std::vector<WindowObservation> windows;
    while (select.step()) {
      windows.push_back({.id = select.text(0),
                         .appName = select.text(1),
                         .bundleId = select.optionalText(2),
                         .windowTitle = select.text(3),
                         .lastObservedAt = select.date(4)});
    }
    return windows;
  });
}

}  // namespace mivora
