// Opening the activity timeline: the file, its schema and the shared store.
#include <mutex>
#include <string>

#include "core/store/ActivityStore.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr const char* kFileName = "activity.sqlite";
constexpr const char* kStoreName = "The activity timeline";

// Creates only what is missing; the schema version and ";" are appended.
constexpr const char* kSchemaScript =
    "CREATE TABLE IF NOT EXISTS segments(\n"
    "    id INTEGER PRIMARY KEY, start REAL NOT NULL, end REAL NOT NULL, app TEXT NOT NULL, "
    "bundle_id TEXT,\n"
    "    project_root TEXT, host TEXT, title TEXT, frames INTEGER NOT NULL DEFAULT 0, summary "
    "TEXT NOT NULL DEFAULT '');\n"
    "CREATE INDEX IF NOT EXISTS segments_time ON segments(end, start);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS segments_fts USING fts5(app, title, place, summary, "
    "tokenize='porter unicode61 remove_diacritics 2');\n"
    "CREATE TABLE IF NOT EXISTS frames(\n"
    "    id INTEGER PRIMARY KEY, time REAL NOT NULL, app TEXT NOT NULL, bundle_id TEXT, title "
    "TEXT, url TEXT, host TEXT,\n"
    "    document_path TEXT, project_root TEXT, segment_id INTEGER NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS frames_time ON frames(time);\n"
    "CREATE INDEX IF NOT EXISTS frames_segment ON frames(segment_id);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS frames_fts USING fts5(app, title, url, text, "
    "tokenize='porter unicode61 remove_diacritics 2');\n"
    "CREATE TABLE IF NOT EXISTS tabs(id INTEGER PRIMARY KEY, time REAL NOT NULL, browser TEXT, "
    "title TEXT, url TEXT, host TEXT, active INTEGER);\n"
    "CREATE INDEX IF NOT EXISTS tabs_time ON tabs(time);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS tabs_fts USING fts5(title, url, tokenize='porter "
    "unicode61 remove_diacritics 2');\n"
    "CREATE TRIGGER IF NOT EXISTS frames_delete AFTER DELETE ON frames BEGIN DELETE FROM "
    "frames_fts WHERE rowid = old.id; END;\n"
    "CREATE TRIGGER IF NOT EXISTS segments_delete AFTER DELETE ON segments BEGIN DELETE FROM "
    "segments_fts WHERE rowid = old.id; END;\n"
    "CREATE TRIGGER IF NOT EXISTS tabs_delete AFTER DELETE ON tabs BEGIN DELETE FROM tabs_fts "
    "WHERE rowid = old.id; END;\n"
    "PRAGMA user_version = ";

// Deleted rows are overwritten with zeros, so wiped text does not survive in free space.
constexpr const char* kConnectionSettings = "PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;";

}  // namespace

std::filesystem::path ActivityStore::defaultLocation() { return paths::dataFolder() / kFileName; }

ActivityStore::ActivityStore(std::optional<std::filesystem::path> location, Pause pause,
                             std::shared_ptr<const Clock> clock)
    : location_(std::move(location)),
      pause_(std::move(pause)),
      clock_(std::move(clock)),
      database_(open(location_, pause_)) {}

ActivityStore::~ActivityStore() = default;

// Unlike the file index, the folder's mode is set only when the folder is created.
std::unique_ptr<SQLiteDatabase> ActivityStore::open(
    const std::optional<std::filesystem::path>& location, const Pause& pause) {
  if (location) {
    if (auto database = DatabaseFile::open(*location, kReportName, prepareSchema, pause)) return database;
  }
  return DatabaseFile::openInMemory(prepareSchema, kStoreName);
}

// The damaged file goes whole, log included, so no text of it survives on disk; the new file
// is opened as at creation.
bool ActivityStore::startAfreshIfDamaged() {
  if (!database_->foundDamage() || !damageRecovery_.takeFreshStart()) return false;
  const SQLiteDatabase::Failure damage = *database_->damage();
  database_.reset();  // closed before its files go
  if (location_) DatabaseFile::removeDamaged(*location_, kReportName, damage);
  database_ = open(location_, pause_);
  return true;
}

// Any version other than the current one runs the whole script again: it adds what is
// missing and drops nothing.
void ActivityStore::prepareSchema(SQLiteDatabase& database) {
  database.execute(kConnectionSettings);
  // An unreadable version counts as an old one.
  const std::optional<std::int64_t> version = answerFailure(
      kReportName, [&] { return database.scalarInt("PRAGMA user_version"); },
      [] { return std::optional<std::int64_t>(); });
  if (version == kSchemaVersion) return;
  database.useWriteAheadLog();
  database.execute(std::string(kSchemaScript) + std::to_string(kSchemaVersion) + ";");
}

Date ActivityStore::now() const { return clock_ ? clock_->now() : Clock::shared()->now(); }

}  // namespace mivora
