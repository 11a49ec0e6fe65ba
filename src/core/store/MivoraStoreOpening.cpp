// Opening the file index: the file, its schema, recovery from damaged files, file
// protection, and the canonical path form.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/sqlite/DatabaseFile.h"
#include "core/store/MivoraStore.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"

namespace mivora {
namespace {

constexpr const char* kFileName = "mivora-index.sqlite";
constexpr const char* kStoreName = "The file index";

// Ends with the opening of the 'schema' value; the version and "');" are appended; the
// indexes whose keys a first crawl brings in no order are `kLookupIndexes`. The
// `ctime` column holds the creation (birth) time, not the inode change time. `files_mtime`
// holds the folder flag, path, extension and other dates as well, so a newest-first reading
// tests them without the row. A narrow listing finds its entries through `files_ext` (newest
// first per extension), `files_name` (a name prefix, as LIKE compares it) or the three date
// indexes (a time range, read as one OR). `files_fts` keeps every word's 2- and 3-character
// prefixes as words of their own, so the first letters typed read one list instead of merging
// the lists of every word they begin.
constexpr const char* kSchemaScript =
    "CREATE TABLE IF NOT EXISTS files(\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    path TEXT NOT NULL UNIQUE,\n"
    "    name TEXT NOT NULL,\n"
    "    is_dir INTEGER NOT NULL,\n"
    "    ext TEXT,\n"
    "    mtime REAL, ctime REAL, added REAL,\n"
    "    project_root TEXT NOT NULL DEFAULT '',\n"
    "    origin_app TEXT, source_url TEXT, domain TEXT, sender TEXT, service TEXT,\n"
    "    description TEXT,\n"
    "    generation INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE INDEX IF NOT EXISTS files_sender ON files(sender) WHERE sender IS NOT NULL;\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS files_fts USING fts5(name, path, content, meta, "
    "tokenize='unicode61 remove_diacritics 2', prefix='2 3');\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS files_vocab USING fts5vocab(files_fts, 'row');\n"
    "CREATE TABLE IF NOT EXISTS code_chunks(\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    file_id INTEGER NOT NULL,\n"
    "    path TEXT NOT NULL,\n"
    "    project_root TEXT NOT NULL DEFAULT '',\n"
    "    language TEXT,\n"
    "    kind TEXT NOT NULL,\n"
    "    symbol TEXT,\n"
    "    signature TEXT,\n"
    "    start_line INTEGER NOT NULL,\n"
    "    end_line INTEGER NOT NULL,\n"
    "    is_test INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE INDEX IF NOT EXISTS code_chunks_file ON code_chunks(file_id);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS code_fts USING fts5(symbol, imports, identifiers, body, "
    "tokenize='porter unicode61 remove_diacritics 2');\n"
    "CREATE TRIGGER IF NOT EXISTS files_delete AFTER DELETE ON files BEGIN\n"
    "    DELETE FROM files_fts WHERE rowid = old.id;\n"
    "    DELETE FROM code_chunks WHERE file_id = old.id;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS code_chunks_delete AFTER DELETE ON code_chunks BEGIN\n"
    "    DELETE FROM code_fts WHERE rowid = old.id;\n"
    "END;\n"
    "INSERT OR REPLACE INTO meta(key, value) VALUES('schema', '";

// The indexes whose keys a first crawl brings in no order: names, symbols, dates, extensions
// and projects; the rest of the schema is `kSchemaScript`, and a preparation runs both. Kept up
// to date batch by batch during a first crawl, they cost a write of most of their leaves at
// every commit (a batch's keys fall all over them); built once at its end, each leaf is written
// once. Until then a query by name or symbol reads the table, and so does a listing, which
// names the date and extension indexes only once they are all there, with the same rows in the
// same order.
constexpr const char* kLookupIndexes =
    "CREATE INDEX IF NOT EXISTS files_mtime ON files(mtime DESC, is_dir, path, ext, ctime, "
    "added);\n"
    "CREATE INDEX IF NOT EXISTS files_ext ON files(ext, mtime DESC);\n"
    "CREATE INDEX IF NOT EXISTS files_ctime ON files(ctime);\n"
    "CREATE INDEX IF NOT EXISTS files_added ON files(added);\n"
    "CREATE INDEX IF NOT EXISTS files_name ON files(name COLLATE NOCASE);\n"
    "CREATE INDEX IF NOT EXISTS files_project ON files(project_root);\n"
    "CREATE INDEX IF NOT EXISTS code_chunks_symbol ON code_chunks(symbol COLLATE NOCASE);";
constexpr const char* kDropLookupIndexes =
    "DROP INDEX IF EXISTS files_mtime; DROP INDEX IF EXISTS files_ext; "
    "DROP INDEX IF EXISTS files_ctime; DROP INDEX IF EXISTS files_added; "
    "DROP INDEX IF EXISTS files_name; DROP INDEX IF EXISTS files_project; "
    "DROP INDEX IF EXISTS code_chunks_symbol;";

// The files whose contents' reader failed on them, by path, with their size and modification
// time then; and the documents whose contents are still to be read, their reader having left
// them unread for a cause not their own; and those whose storage did not answer, with their
// size, modification time and the date then. Each mark leaves with its file's row. Made at every
// opening, so an index written before a table was added gets it without a rebuild.
constexpr const char* kReadMarksScript =
    "CREATE TABLE IF NOT EXISTS failed_reads(path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
    "mtime REAL);\n"
    "CREATE TRIGGER IF NOT EXISTS failed_reads_delete AFTER DELETE ON files BEGIN\n"
    "    DELETE FROM failed_reads WHERE path = old.path;\n"
    "END;\n"
    "CREATE TABLE IF NOT EXISTS unread_documents(path TEXT PRIMARY KEY);\n"
    "CREATE TRIGGER IF NOT EXISTS unread_documents_delete AFTER DELETE ON files BEGIN\n"
    "    DELETE FROM unread_documents WHERE path = old.path;\n"
    "END;\n"
    "CREATE TABLE IF NOT EXISTS waiting_reads(path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
    "mtime REAL, since REAL NOT NULL);\n"
    "CREATE TRIGGER IF NOT EXISTS waiting_reads_delete AFTER DELETE ON files BEGIN\n"
    "    DELETE FROM waiting_reads WHERE path = old.path;\n"
    "END;";
constexpr const char* kReadMarksCount =
    "SELECT count(*) FROM sqlite_master WHERE name IN ('failed_reads', 'failed_reads_delete', "
    "'unread_documents', 'unread_documents_delete', 'waiting_reads', 'waiting_reads_delete')";
constexpr std::int64_t kReadMarks = 6;

// Drops everything but `meta`, which keeps the generation counter.
constexpr const char* kRebuildScript =
    "DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS files_fts; DROP TABLE IF EXISTS files_vocab;\n"
    "DROP TABLE IF EXISTS code_chunks; DROP TABLE IF EXISTS code_fts;\n"
    "DROP TABLE IF EXISTS failed_reads; DROP TABLE IF EXISTS unread_documents;\n"
    "DROP TABLE IF EXISTS waiting_reads; DROP TRIGGER IF EXISTS waiting_reads_delete;\n"
    "DROP TRIGGER IF EXISTS files_delete; DROP TRIGGER IF EXISTS code_chunks_delete;\n"
    "DROP TRIGGER IF EXISTS failed_reads_delete; DROP TRIGGER IF EXISTS unread_documents_delete;";

// How the writing connection spends its writes. A crawl commits every 400 entries, and each
// commit writes to the log every page it changed: the new rows, and a leaf of every index and
// full-text segment they went into. A checkpoint every 200,000 log pages (about 800 MB) copies a
// page changed by many commits to the file once instead of once per 1,000 pages, and the log
// is cut back to 16 MB after it. A 16 MB page cache keeps the index leaves a batch changes in
// memory until the commit. The full-text tables keep up to 16 MB of a batch's words in memory
// before writing them out as a segment, so a batch makes one segment instead of several that
// are merged right away; a level is merged once it holds 16 segments instead of 4, so a word's
// entries are copied into larger segments half as often, and a look-up reads a few more
// segments, which the first letters typed do not notice (at 100,000 entries: 26 segments
// instead of 13, the same look-up times). The same 16 decides which levels the merge at the
// end of a first crawl takes (`usermerge`), and when a level is merged at once, whole, as the
// segment that fills it is written (`crisismerge`).
constexpr const char* kWritingSettings =
    "PRAGMA wal_autocheckpoint=200000; PRAGMA journal_size_limit=16777216; "
    "PRAGMA cache_size=-16384;";
// Kept in each full-text table's file, so each is written only when it differs.
constexpr std::pair<const char*, std::int64_t> kFullTextSettings[] = {
    {"automerge", 16}, {"crisismerge", 16}, {"usermerge", 16}, {"hashsize", 16 * 1024 * 1024}};
constexpr const char* kFullTextTables[] = {"files_fts", "code_fts"};

// A first crawl fills an empty index, a batch of 400 entries at a time. Its log is copied into
// the file every 750,000 pages (about 3 GB) instead: the pages that merged-away full-text
// segments free and later segments take again reach the file once per checkpoint, not once
// per 200,000 log pages.
// Each batch writes one full-text segment. During a first crawl the tables merge nothing on
// their own (no `automerge`); every 250 batches the store merges them in steps
// (`mergeCrowdedSegments`), so the 250 segments of level 0 become one of level 1, and the
// merge at the crawl's end takes what is left. Each word's entries are thus copied twice up to
// 1,600,000 entries, where merging levels of 64 copied them three times from about 400,000
// (at a million entries: 30 GB written instead of 36.9 for an 11 GB index, which ends in 11
// segments instead of 6). The steps let the store go between them and free what they have
// read, so the file grows by a step at most; a merge of a whole level at once (`crisismerge`)
// would keep all of it until its end. That happens only past 500 segments, which batches of
// large texts (more than one segment each) could reach.
constexpr const char* kFirstCrawlWritingSettings = "PRAGMA wal_autocheckpoint=750000;";
constexpr std::pair<const char*, std::int64_t> kFirstCrawlFullTextSettings[] = {
    {"automerge", 0}, {"crisismerge", 500}};
// Leaf pages of a first crawl's merges per transaction (about 32 MB), so another write waits
// for one step at most, and the pages each step frees are taken again by the next: the file
// grows by no more than a step. Each step also rewrites the first leaf of every segment it
// reads from, 250 of them during the crawl: with steps of 2,000 pages that was 218 MB more
// written at 100,000 entries.
constexpr std::int64_t kFinishingMergePages = 8000;

constexpr const char* kSchemaVersionQuery =
    "SELECT CAST(value AS INTEGER) FROM meta WHERE key='schema'";

// Absolute (against the current folder), without "." and ".." components or a trailing "/".
std::filesystem::path standardised(std::string_view text) {
  std::filesystem::path path(text);
  if (!path.is_absolute()) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (error) current = "/";
    path = current / path;
  }
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

template <std::size_t count>
void storeFullTextSettings(SQLiteDatabase& database,
                           const std::pair<const char*, std::int64_t> (&settings)[count]) {
  for (const std::string table : kFullTextTables) {
    for (const auto& [key, value] : settings) {
      const auto stored =
          database.scalarInt("SELECT v FROM " + table + "_config WHERE k = ?", {key});
      if (stored == value) continue;
      database.run("INSERT INTO " + table + "(" + table + ", rank) VALUES(?, ?)", {key, value});
    }
  }
}

// Without these settings the index is written as before, only with more writes. Run at every
// opening, so a first crawl that was stopped leaves no setting of its own behind.
void tuneWriting(SQLiteDatabase& database) {
  answerFailure(MivoraStore::kReportName, [&] {
    database.execute(kWritingSettings);
    storeFullTextSettings(database, kFullTextSettings);
  });
}

void tuneFirstCrawl(SQLiteDatabase& database) {
  answerFailure(MivoraStore::kReportName, [&] {
    database.execute(kFirstCrawlWritingSettings);
    storeFullTextSettings(database, kFirstCrawlFullTextSettings);
  });
}

// One step of the merge of a full-text table's levels that hold 16 segments or more, in a
// transaction of its own; false once a step found nothing to merge (it changed fewer than two
// rows), or failed, which leaves the merge to later writes.
bool mergeCrowdedLevel(SQLiteDatabase& database, const std::string& table) {
  return answerFailure(
      MivoraStore::kReportName,
      [&] {
        const std::int64_t before = database.scalarInt("SELECT total_changes()").value_or(0);
        database.run("INSERT INTO " + table + "(" + table + ", rank) VALUES('merge', ?)",
                     {kFinishingMergePages});
        return database.scalarInt("SELECT total_changes()").value_or(0) - before >= 2;
      },
      [] { return false; });
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::filesystem::path(buffer);
}

// Until a first crawl ends, pages freed by the full-text merges are not zeroed: they only
// hold copies of words still indexed, since that crawl deletes no entry of its own, and
// zeroing them would write each once more. Deleted rows and cells are still zeroed, which
// costs no write of its own. A failure keeps the zeroing, which only costs writes.
void spareFreedPages(SQLiteDatabase& database) {
  answerFailure(MivoraStore::kReportName,
                [&] { database.execute("PRAGMA secure_delete=FAST;"); });
}

// Once the crawl has ended, back to this SQLite's own default for deleted content: zeroed when
// it was built to zero it, as Debian's is. Any other choice made on the connection stays.
void zeroFreedPages(SQLiteDatabase& database) {
  constexpr std::int64_t kFast = 2;
  answerFailure(MivoraStore::kReportName, [&] {
    if (database.scalarInt("PRAGMA secure_delete") != kFast) return;
    const bool zeroes =
        database.scalarInt("SELECT sqlite_compileoption_used('SECURE_DELETE')") == 1;
    database.execute(zeroes ? "PRAGMA secure_delete=ON;" : "PRAGMA secure_delete=OFF;");
  });
}

}  // namespace

std::filesystem::path MivoraStore::defaultLocation() { return paths::dataFolder() / kFileName; }

MivoraStore::MivoraStore(std::optional<std::filesystem::path> location, Pause pause)
    : location_(std::move(location)), pause_(std::move(pause)), database_(open(location_, pause_)) {
  if (!database_) {
    database_ = DatabaseFile::openInMemory(prepareSchema, kStoreName);
    keptInMemory_ = location_.has_value();
  } else {
    reader_ = openReader(*location_);
  }
}

MivoraStore::MivoraStore(std::filesystem::path location, std::unique_ptr<SQLiteDatabase> database)
    : location_(std::move(location)), database_(std::move(database)), readOnly_(true) {}

std::unique_ptr<MivoraStore> MivoraStore::openReadOnly(const std::filesystem::path& file) {
  return answerFailure(
      kReportName,
      [&]() -> std::unique_ptr<MivoraStore> {
        std::unique_ptr<SQLiteDatabase> database = SQLiteDatabase::openReadOnly(file);
        if (database->scalarInt(kSchemaVersionQuery) != kSchemaVersion) return nullptr;
        return std::unique_ptr<MivoraStore>(new MivoraStore(file, std::move(database)));
      },
      // Not a database, or an index without a version.
      [] { return std::unique_ptr<MivoraStore>(); });
}

MivoraStore::~MivoraStore() = default;

MivoraStore::Operation::~Operation() {
  store_.startAfreshIfDamaged();
  std::function<void()> tell;
  if (std::exchange(store_.startedAfreshUntold_, false)) tell = store_.startedAfreshHandler_;
  lock_.unlock();
  if (tell) tell();
}

void MivoraStore::onStartedAfresh(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  startedAfreshHandler_ = std::move(handler);
}

// The damaged file goes whole, log included; the new file is opened as at creation. A store
// that let go of its file keeps its empty private database.
bool MivoraStore::startAfreshIfDamaged() {
  const bool damaged = database_->foundDamage() || std::exchange(readerFoundDamage_, false);
  if (closed_ || readOnly_ || !damaged || !damageRecovery_.takeFreshStart()) return false;
  const SQLiteDatabase::Failure damage = database_->damage().value_or(
      SQLiteDatabase::Failure("a query found the file damaged", SQLiteDatabase::kCorrupt));
  database_.reset();  // closed before its files go
  if (location_) DatabaseFile::removeDamaged(*location_, kReportName, damage);
  database_ = open(location_, pause_);
  keptInMemory_ = !database_ && location_;
  if (!database_) database_ = DatabaseFile::openInMemory(prepareSchema, kStoreName);
  readerStale_ = true;  // the reader opens the new file before its next query
  startedAfreshUntold_ = true;
  return true;
}

// A closed store answers from an empty private database that refuses every change, so none of
// its operations needs a test of its own and no write can reach the file it let go of.
void MivoraStore::close() {
  std::unique_ptr<SQLiteDatabase> empty = DatabaseFile::openInMemory(
      [](SQLiteDatabase& database) {
        prepareSchema(database);
        database.execute("PRAGMA query_only=1;");
      },
      kStoreName);
  std::lock_guard readLock(readMutex_);
  std::lock_guard lock(mutex_);
  reader_.reset();
  database_ = std::move(empty);  // the file's connections close here
  closed_ = true;
}

bool MivoraStore::keptInMemory() const {
  std::lock_guard lock(mutex_);
  return keptInMemory_;
}

bool MivoraStore::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// The file's connection; null when there is no file or it cannot be opened.
std::unique_ptr<SQLiteDatabase> MivoraStore::open(
    const std::optional<std::filesystem::path>& location, const Pause& pause) {
  if (!location) return nullptr;
  std::unique_ptr<SQLiteDatabase> database = DatabaseFile::open(*location, kReportName, prepareSchema, pause);
  if (!database) return nullptr;
  tuneWriting(*database);
  buildLookupIndexes(*database);  // when a first crawl stopped before building them
  DatabaseFile::makePrivateFolder(location->parent_path());  // a failure leaves it as it is
  return database;
}

// Opened after the writing connection has prepared the file (in write-ahead-log mode, so the
// two never block each other); null when it cannot be, and queries then share the writer's.
std::unique_ptr<SQLiteDatabase> MivoraStore::openReader(const std::filesystem::path& file) {
  return answerFailure(
      kReportName,
      [&] {
        auto reader =
            std::make_unique<SQLiteDatabase>(file.string(), SQLiteDatabase::Access::readOnly);
        reader->execute("PRAGMA cache_size=-16384;");
        return reader;
      },
      [] { return std::unique_ptr<SQLiteDatabase>(); });
}

bool MivoraStore::deferLookupIndexes() {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        if (database_->scalarInt("SELECT 1 FROM files LIMIT 1")) return false;
        database_->transaction([&] { database_->execute(kDropLookupIndexes); });
        spareFreedPages(*database_);
        tuneFirstCrawl(*database_);
        firstCrawlBatches_ = 0;
        return true;
      },
      [] { return false; });
}

void MivoraStore::buildLookupIndexes() {
  const Operation operation(*this);
  firstCrawlBatches_.reset();
  buildLookupIndexes(*database_);
  zeroFreedPages(*database_);
  tuneWriting(*database_);
}

// The store is let go between steps, so other writes wait for one step at most.
void MivoraStore::mergeCrowdedSegments() {
  for (const std::string table : kFullTextTables) {
    while (true) {
      const Operation operation(*this);
      if (!mergeCrowdedLevel(*database_, table)) break;
    }
  }
}

// A failure leaves the index slower to look up by name, never wrong; the next opening tries
// again.
void MivoraStore::buildLookupIndexes(SQLiteDatabase& database) {
  answerFailure(kReportName, [&] { database.execute(kLookupIndexes); });
}

void MivoraStore::prepareSchema(SQLiteDatabase& database) {
  database.execute("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;");
  // An unreadable version only sends the file through the full preparation.
  const bool current = answerFailure(
      kReportName,
      [&] {
        return database.scalarInt("SELECT count(*) FROM sqlite_master WHERE name='meta'") == 1 &&
               database.scalarInt(kSchemaVersionQuery) == kSchemaVersion;
      },
      [] { return false; });
  if (current) {
    addReadMarks(database);
    return;
  }
  database.useWriteAheadLog();
  database.execute("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)");
  const auto stored = database.scalarInt(kSchemaVersionQuery);
  if (stored && *stored != kSchemaVersion) database.execute(kRebuildScript);
  database.execute(std::string(kSchemaScript) + std::to_string(kSchemaVersion) + "');");
  database.execute(kLookupIndexes);
  addReadMarks(database);
}

// Only when it is missing: a statement that would create nothing still takes the write lock.
void MivoraStore::addReadMarks(SQLiteDatabase& database) {
  const bool present = answerFailure(
      kReportName, [&] { return database.scalarInt(kReadMarksCount) == kReadMarks; },
      [] { return false; });
  if (!present) database.execute(kReadMarksScript);
}

std::string MivoraStore::canonical(std::string_view path) {
  const std::filesystem::path standard = standardised(path);
  // A path on storage that does not answer is taken as written: resolving it would wait.
  if (StorageJudge::shared()->waits(standard.string())) return standard.string();
  if (auto real = resolved(standard)) return real->string();
  std::vector<std::filesystem::path> missing;  // deepest first
  for (auto current = standard; current != "/";) {
    const auto parent = current.parent_path();
    if (parent == current) break;
    missing.push_back(current.filename());
    current = parent;
    if (auto real = resolved(current)) {
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) *real /= *it;
      return real->string();
    }
  }
  return standard.string();
}

}  // namespace mivora
