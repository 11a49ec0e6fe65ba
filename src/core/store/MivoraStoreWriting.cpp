// The write side of the file index: generations, look-ups for the crawl, batched upserts,
// sweeps and removals.
#include <algorithm>
#include <string>

#include "core/store/MivoraStore.h"

namespace mivora {
namespace {

constexpr const char* kUpsertFile =
    "INSERT INTO files(path, name, is_dir, ext, mtime, ctime, added, project_root, origin_app, "
    "source_url, domain, sender, service, description, generation)\n"
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(path) DO UPDATE SET name=excluded.name, is_dir=excluded.is_dir, ext=excluded.ext, "
    "mtime=excluded.mtime,\n"
    "    ctime=excluded.ctime, added=excluded.added, project_root=excluded.project_root, "
    "origin_app=excluded.origin_app,\n"
    "    source_url=excluded.source_url, domain=excluded.domain, sender=excluded.sender, "
    "service=excluded.service,\n"
    "    description=excluded.description, generation=max(generation, excluded.generation)";

constexpr const char* kStoredModification =
    "SELECT id, mtime, EXISTS(SELECT 1 FROM unread_documents WHERE path = files.path) FROM files "
    "WHERE path = ?";

constexpr const char* kInsertChunk =
    "INSERT INTO code_chunks(file_id, path, project_root, language, kind, symbol, signature, "
    "start_line, end_line, is_test)\n"
    "VALUES(?,?,?,?,?,?,?,?,?,?)";

// Paths at or below a folder, compared byte for byte: every path below "/a" starts with "/a/",
// and "0" is the byte after "/", so the range holds exactly them and uses the unique index.
// SQLite's LIKE would also take "/A/…", a different folder on a case-sensitive file system.
constexpr const char* kSweepFolder =
    "DELETE FROM files WHERE generation < ?1 AND "
    "(path = ?2 OR (path >= ?2 || '/' AND path < ?2 || '0'))";
constexpr const char* kRemoveFolder =
    "DELETE FROM files WHERE path = ?1 OR (path >= ?1 || '/' AND path < ?1 || '0')";

SQLiteDatabase::Value date(const std::optional<Date>& value) {
  if (!value) return nullptr;
  return secondsSince1970(*value);
}

// An unreadable value counts as 0; `read` tells whether the read itself worked.
std::int64_t readOrZero(SQLiteDatabase& database, const char* sql, bool& read) {
  read = true;
  return answerFailure(
      MivoraStore::kReportName, [&] { return database.scalarInt(sql).value_or(0); },
      [&] {
        read = false;
        return std::int64_t{0};
      });
}

}  // namespace

// The rows' highest generation is read once per store (a scan of every row) and then kept up to
// date by every write, so a refresh per changed path costs no scan. The counter is read and
// written under SQLite's write lock, so another process's store never hands out the same
// number; when that lock cannot be had, it is read and written without it, as a store alone
// on its file may.
std::int64_t MivoraStore::nextGeneration() {
  const Operation operation(*this);
  std::int64_t generation = 0;
  const bool locked = answerFailure(
      kReportName,
      [&] {
        database_->transaction([&] { generation = handOutGeneration(); });
        return true;
      },
      [] { return false; });
  return locked ? generation : handOutGeneration();
}

// Another process's store may have handed out newer generations since this one last looked: the
// stored counter, not this store's own memory, says which is the newest. With mutex_ held.
bool MivoraStore::isNewestGeneration(std::int64_t generation) {
  if (generation <= 0 || !highestRowGeneration_ || *highestRowGeneration_ > generation)
    return false;
  bool read = false;
  const std::int64_t stored = readOrZero(
      *database_, "SELECT CAST(value AS INTEGER) FROM meta WHERE key='generation'", read);
  return read && stored <= generation;
}

std::int64_t MivoraStore::handOutGeneration() {
  bool counterRead = false;
  bool rowsRead = highestRowGeneration_.has_value();
  const std::int64_t stored = readOrZero(
      *database_, "SELECT CAST(value AS INTEGER) FROM meta WHERE key='generation'", counterRead);
  if (!highestRowGeneration_) {
    const std::int64_t highestRow =
        readOrZero(*database_, "SELECT MAX(generation) FROM files", rowsRead);
    if (rowsRead) highestRowGeneration_ = highestRow;
  }
  const std::int64_t generation = std::max(stored, highestRowGeneration_.value_or(0)) + 1;
  // On failure the generation is still usable for this crawl, and the store remembers it for
  // the next.
  answerFailure(kReportName, [&] {
    database_->run("INSERT OR REPLACE INTO meta(key, value) VALUES('generation', ?)",
                   {std::to_string(generation)});
  });
  if (!counterRead && !rowsRead) unsweepableGenerations_.insert(generation);
  noteRowGeneration(generation);
  return generation;
}

// A crawl that started after the batch took its generation holds a newer one, and its sweep
// would remove rows written with the older; the check and the write share one transaction, so
// no other generation can be handed out in between, by this store or another process's.
std::optional<std::int64_t> MivoraStore::upsertChanged(const std::vector<IndexEntry>& entries,
                                                       std::int64_t generation) {
  if (entries.empty()) return generation;
  const Operation operation(*this);
  // A failed batch is rolled back whole, as in `upsert`, with the generation it took.
  return answerFailure(
      kReportName,
      [&] {
        std::int64_t used = generation;
        database_->transaction([&] {
          used = isNewestGeneration(generation) ? generation : handOutGeneration();
          for (const IndexEntry& entry : entries) upsertEntry(entry, used);
        });
        noteRowGeneration(used);
        return std::optional<std::int64_t>(used);
      },
      [] { return std::optional<std::int64_t>(); });
}

void MivoraStore::noteRowGeneration(std::int64_t generation) {
  if (highestRowGeneration_) highestRowGeneration_ = std::max(*highestRowGeneration_, generation);
}

std::vector<std::string> MivoraStore::readableUnreadDocuments(int limit) {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        std::vector<std::string> paths;
        database_->query(
            "SELECT path FROM unread_documents WHERE path NOT IN (SELECT path FROM "
            "waiting_reads) ORDER BY path LIMIT ?",
            {static_cast<std::int64_t>(limit)}, [&](const SQLiteDatabase::Row& row) {
              paths.push_back(row.text(0));
              return true;
            });
        return paths;
      },
      [] { return std::vector<std::string>(); });
}

std::optional<WaitingRead> MivoraStore::waitingRead(std::string_view path) {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        std::optional<WaitingRead> waiting;
        database_->query("SELECT size, mtime, since FROM waiting_reads WHERE path = ?", {path},
                         [&](const SQLiteDatabase::Row& row) {
                           waiting = WaitingRead{
                               .sizeBytes = static_cast<std::uint64_t>(row.int64(0)),
                               .since = dateFromSecondsSince1970(row.real(2))};
                           if (!row.isNull(1))
                             waiting->modified = dateFromSecondsSince1970(row.real(1));
                           return false;
                         });
        return waiting;
      },
      [] { return std::optional<WaitingRead>(); });
}

std::optional<FailedRead> MivoraStore::failedRead(std::string_view path) {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        std::optional<FailedRead> failure;
        database_->query("SELECT size, mtime FROM failed_reads WHERE path = ?", {path},
                         [&](const SQLiteDatabase::Row& row) {
                           failure = FailedRead{
                               .sizeBytes = static_cast<std::uint64_t>(row.int64(0))};
                           if (!row.isNull(1))
                             failure->modified = dateFromSecondsSince1970(row.real(1));
                           return false;
                         });
        return failure;
      },
      [] { return std::optional<FailedRead>(); });
}

std::optional<MivoraStore::StoredModification> MivoraStore::storedModification(
    std::string_view path) {
  const Operation operation(*this);
  std::optional<StoredModification> result;
  const bool read = answerFailure(
      kReportName,
      [&] {
        database_->query(kStoredModification, {path}, [&](const SQLiteDatabase::Row& row) {
          result = StoredModification{.id = row.int64(0), .unread = row.int64(2) != 0};
          if (!row.isNull(1)) result->modified = dateFromSecondsSince1970(row.real(1));
          return false;
        });
        return true;
      },
      [] { return false; });
  if (!read) return std::nullopt;
  return result;
}

bool MivoraStore::markSeen(const std::vector<std::int64_t>& ids, std::int64_t generation) {
  if (ids.empty()) return true;
  const Operation operation(*this);
  // A failed batch is rolled back: the entries keep their old generation and the next crawl
  // writes them again.
  return answerFailure(
      kReportName,
      [&] {
        database_->transaction([&] {
          for (const std::int64_t id : ids) {
            database_->run("UPDATE files SET generation = max(generation, ?) WHERE id = ?",
                           {generation, id});
          }
        });
        noteRowGeneration(generation);
        return true;
      },
      [] { return false; });
}

bool MivoraStore::keepBelow(std::string_view folder, std::int64_t generation) {
  const Operation operation(*this);
  // On failure the crawl sweeps nothing: the rows below keep their older generation.
  return answerFailure(
      kReportName,
      [&] {
        database_->run(
            "UPDATE files SET generation = ?1 WHERE generation < ?1 AND "
            "(path = ?2 OR (path >= ?2 || '/' AND path < ?2 || '0'))",
            {generation, folder});
        noteRowGeneration(generation);
        return true;
      },
      [] { return false; });
}

bool MivoraStore::upsert(const std::vector<IndexEntry>& entries, std::int64_t generation) {
  if (entries.empty()) return true;
  bool mergeDue = false;
  bool written = false;
  {
    const Operation operation(*this);
    // A failed batch is rolled back whole: every entry of it keeps its previous state.
    written = answerFailure(
        kReportName,
        [&] {
          database_->transaction([&] {
            for (const IndexEntry& entry : entries) upsertEntry(entry, generation);
          });
          noteRowGeneration(generation);
          return true;
        },
        [] { return false; });
    if (firstCrawlBatches_) mergeDue = ++*firstCrawlBatches_ % kFirstCrawlBatchesPerMerge == 0;
  }
  if (mergeDue) mergeCrowdedSegments();  // in steps, letting the store go between them
  return written;
}

// A statement that deletes through a trigger opens a statement savepoint, and at every savepoint
// the full-text tables write out the terms they hold in memory: one tiny index segment per entry
// instead of one per batch. So an entry's old text and chunks are deleted only when it has them:
// a new row has neither, and most files never have chunks.
void MivoraStore::upsertEntry(const IndexEntry& entry, std::int64_t generation) {
  const FileRecord& record = entry.record;
  const std::optional<std::int64_t> existing =
      database_->scalarInt("SELECT id FROM files WHERE path = ?", {record.path});
  database_->run(kUpsertFile,
                 {record.path, record.name, record.isDirectory, record.fileExtension(),
                  date(record.modified), date(record.created), date(record.added),
                  record.projectRoot, record.originApp, record.sourceURL, record.domain,
                  record.sender, record.service, record.projectDescription, generation});
  const std::int64_t id = existing.value_or(database_->lastInsertRowID());
  if (existing) {
    database_->run("DELETE FROM files_fts WHERE rowid = ?", {id});
    if (database_->scalarInt("SELECT 1 FROM code_chunks WHERE file_id = ? LIMIT 1", {id}))
      database_->run("DELETE FROM code_chunks WHERE file_id = ?", {id});
  }
  database_->run("INSERT INTO files_fts(rowid, name, path, content, meta) VALUES(?,?,?,?,?)",
                 {id, entry.text.name, entry.text.path, entry.text.content, entry.text.meta});
  if (entry.failedRead) {
    database_->run("INSERT OR REPLACE INTO failed_reads(path, size, mtime) VALUES(?,?,?)",
                   {record.path, static_cast<std::int64_t>(entry.failedRead->sizeBytes),
                    date(entry.failedRead->modified)});
  }
  if (entry.waitingRead) {
    database_->run(
        "INSERT OR REPLACE INTO waiting_reads(path, size, mtime, since) VALUES(?,?,?,?)",
        {record.path, static_cast<std::int64_t>(entry.waitingRead->sizeBytes),
         date(entry.waitingRead->modified), secondsSince1970(entry.waitingRead->since)});
  } else if (existing &&
             database_->scalarInt("SELECT 1 FROM waiting_reads WHERE path = ?", {record.path})) {
    database_->run("DELETE FROM waiting_reads WHERE path = ?", {record.path});
  }
  if (entry.unread) {
    database_->run("INSERT OR IGNORE INTO unread_documents(path) VALUES(?)", {record.path});
  } else if (existing &&
             database_->scalarInt("SELECT 1 FROM unread_documents WHERE path = ?", {record.path})) {
    database_->run("DELETE FROM unread_documents WHERE path = ?", {record.path});
  }
  if (!entry.code) return;
  for (const CodeChunk& chunk : *entry.code) {
    database_->run(kInsertChunk,
                   {id, record.path, record.projectRoot, chunk.language, toString(chunk.kind),
                    chunk.symbol, chunk.signature, chunk.startLine, chunk.endLine, chunk.isTest});
    database_->run(
        "INSERT INTO code_fts(rowid, symbol, imports, identifiers, body) VALUES(?,?,?,?,?)",
        {database_->lastInsertRowID(), chunk.symbolText, chunk.imports, chunk.identifiers,
         chunk.body});
  }
}

std::optional<int> MivoraStore::sweep(const std::vector<std::string>& roots,
                                      std::int64_t olderThan) {
  std::vector<std::string> canonicalRoots;
  canonicalRoots.reserve(roots.size());
  for (const std::string& root : roots) canonicalRoots.push_back(canonical(root));
  const Operation operation(*this);
  if (unsweepableGenerations_.contains(olderThan)) return std::nullopt;
  return answerFailure(
      kReportName,
      [&] {
        int removed = 0;
        database_->transaction([&] {
          for (const std::string& root : canonicalRoots) {
            database_->run(kSweepFolder, {olderThan, root});
            removed += database_->changes();
          }
        });
        return std::optional<int>(removed);
      },
      [] { return std::optional<int>(); });
}

// On failure nothing is removed, and the caller keeps the path to remove it again.
bool MivoraStore::remove(std::string_view path) {
  const std::string target = canonical(path);
  return removeExactly(target);
}

bool MivoraStore::removeExactly(std::string_view path) {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        database_->run(kRemoveFolder, {path});
        return true;
      },
      [] { return false; });
}

bool MivoraStore::removeAll() {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        database_->execute(
            "DELETE FROM files; DELETE FROM files_fts; DELETE FROM code_chunks; DELETE FROM "
            "code_fts; DELETE FROM failed_reads; DELETE FROM unread_documents; "
            "DELETE FROM waiting_reads;");
        return true;
      },
      // A damaged file is deleted whole, which empties the index as well.
      [&] { return startAfreshIfDamaged(); });
}

std::int64_t MivoraStore::count() {
  const Operation operation(*this);
  return answerFailure(
      kReportName, [&] { return database_->scalarInt("SELECT COUNT(*) FROM files").value_or(0); },
      [] { return std::int64_t{0}; });
}

}  // namespace mivora
