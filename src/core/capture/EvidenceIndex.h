#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/capture/EvidenceIndexError.h"
#include "core/capture/EvidenceProvider.h"
#include "core/model/IndexPolicy.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {

// The evidence store: evidence records in one SQLite file, "evidence-v1.sqlite" (one table,
// one row per record id), answering evidence queries newest first. It keeps records for a
// retention period after they end and at most a number of rows, and never stores or returns
// a record the index policy's privacy filter refuses.
//
// A serialized service: one operation at a time, callers on other threads wait. The file is
// opened by the first operation that needs it (folder 0700; the database and its -wal and -shm
// files 0600; the database kept out of backups); an opening that fails is tried again by the
// next operation. A file SQLite calls corrupt or not a database, or whose table has other
// columns, is moved aside with its -wal and -shm files (".corrupt-<time>") and made anew, once
// per run; a link, folder or other thing that is no regular file at its names is moved aside
// at each opening. Each is one line of the failure report.
//
// Every operation takes `now`, the caller's current time: retention is measured back from it
// and records that start or end after it are neither stored nor returned. Failures throw
// `EvidenceIndexError`.
class EvidenceIndex final {
 public:
  static constexpr std::chrono::seconds kDefaultRetention{604'800};  // 7 days
  static constexpr std::chrono::seconds kMinimumRetention{60};
  static constexpr std::int64_t kDefaultMaximumEvents = 100'000;
  static constexpr std::chrono::seconds kMaintenanceInterval{3'600};
  static constexpr int kBusyTimeoutMs = 250;
  // How long in all an opening waits for another process that makes or closes the same file.
  static constexpr std::chrono::milliseconds kOpeningPatience{2'000};
  static constexpr int kLengthLimitBytes = 65'536;
  // At most this many query terms reach the database's prefilter.
  static constexpr std::size_t kMaximumPrefilterTerms = 16;
  // Where the program's store lives (the activity history's): the data folder's
  // "Mivora/evidence-v1.sqlite".
  static std::filesystem::path defaultLocation();

  // A closed store on `file` (a last component ":memory:" keeps it in memory, touching no
  // file). A retention below a minute (or not a number) becomes a minute; a row cap below 1
  // becomes 1.
  explicit EvidenceIndex(std::filesystem::path file,
                         std::chrono::duration<double> retention = kDefaultRetention,
                         std::int64_t maximumEvents = kDefaultMaximumEvents);
  ~EvidenceIndex();
  EvidenceIndex(const EvidenceIndex&) = delete;
  EvidenceIndex& operator=(const EvidenceIndex&) = delete;

  // Stores the record, replacing one with the same id, or skips it silently (without opening
  // the file) when it starts or ends after `now`, ended longer than the retention ago, or the
  // policy refuses it. The first write of each hour first deletes expired rows; a write that
  // takes the rows beyond the cap deletes the oldest.
  void record(const MivoraEvidenceEvent& event, const IndexPolicy& policy, Date now);
  // The same for a list, in one transaction: all or nothing. An empty list opens nothing.
  void record(const std::vector<MivoraEvidenceEvent>& events, const IndexPolicy& policy, Date now);
  // The records that pass every condition of the query and the privacy filter, newest start
  // first, at most the query's limit.
  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan, const IndexPolicy& policy,
                                         Date now);
  // Deletes the rows that ended more than the retention before `now` and returns how many.
  // Rows that start after `now` stay: a clock that was behind must not wipe the evidence.
  std::int64_t deleteExpired(Date now);
  // Deletes every row, or every row of one source.
  void clear(std::optional<EvidenceSource> source = std::nullopt);
  // The number of rows, or of one source's rows; 0 when the table cannot be counted.
  std::int64_t count(std::optional<EvidenceSource> source = std::nullopt);

  // The privacy filter, the same when storing and returning: a record about a document in an
  // excluded folder (any form of its path) or whose file name hides its contents, or without
  // a document but with a title that would, is refused.
  static bool allows(const MivoraEvidenceEvent& event, const IndexPolicy& policy);
  // The record as it is written: a UUID id replaced by the key of source, kind, start in
  // milliseconds and resource; texts cut to their limits; confidence clamped.
  static MivoraEvidenceEvent bounded(const MivoraEvidenceEvent& event);
  // The key of source, kind, start in whole milliseconds and the first present of resource
  // id, document path, page address, title and app name (else "event"), joined by ":".
  static std::string derivedKey(const MivoraEvidenceEvent& event);

  const std::filesystem::path& file() const { return file_; }
  std::chrono::duration<double> retention() const { return retention_; }
  std::int64_t maximumEvents() const { return maximumEvents_; }

 private:
  SQLiteDatabase& opened();
  void openDatabase();
  // Runs an operation on the open database; a failure that says the file is damaged moves it
  // aside (once per run) so the next operation starts afresh.
  void guarded(const std::function<void(SQLiteDatabase&)>& operation);
  bool accepts(const MivoraEvidenceEvent& event, const IndexPolicy& policy, Date now) const;
  void recordOne(const MivoraEvidenceEvent& event, const IndexPolicy& policy, Date now);
  void write(const MivoraEvidenceEvent& event);
  std::int64_t deleteExpiredRows(Date now);
  void trim();
  void setDamagedFileAside(const SQLiteDatabase::Failure& reason);

  const std::filesystem::path file_;
  const std::chrono::duration<double> retention_;
  const std::int64_t maximumEvents_;
  std::mutex mutex_;
  std::optional<std::int64_t> rowCount_;
  std::unique_ptr<SQLiteDatabase> database_;
  Date lastMaintenance_ = kDistantPast;
  DamageRecovery damageRecovery_;
};

}  // namespace mivora
