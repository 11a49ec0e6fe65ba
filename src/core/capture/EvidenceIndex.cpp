#include "core/capture/EvidenceIndex.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "core/capture/EvidenceWords.h"
#include "core/model/SecretMasker.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "core/sqlite/DatabaseFile.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "platform/BackupExclusion.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr const char* kFileName = "evidence-v1.sqlite";
constexpr std::string_view kReportName = "evidence store";
constexpr const char* kInMemoryName = ":memory:";

constexpr const char* kSchema[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    // A search reads the whole week's rows; mapped pages spare copying them for every query.
    "PRAGMA mmap_size=134217728",
    "CREATE TABLE IF NOT EXISTS evidence_events ("
    "id TEXT PRIMARY KEY NOT NULL, start_time REAL NOT NULL, end_time REAL NOT NULL, "
    "kind TEXT NOT NULL, resource_type TEXT, resource_id TEXT, app_name TEXT, "
    "app_bundle_id TEXT, title TEXT, document_path TEXT, source_url TEXT, "
    "source TEXT NOT NULL, strength INTEGER NOT NULL, confidence REAL NOT NULL, "
    "privacy_class TEXT NOT NULL, terms TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS evidence_time_idx ON evidence_events(start_time,end_time)",
    "CREATE INDEX IF NOT EXISTS evidence_resource_idx ON evidence_events(resource_type,resource_id)",
    "CREATE INDEX IF NOT EXISTS evidence_source_idx ON evidence_events(source)",
};

constexpr const char* kUpsert =
    "INSERT INTO evidence_events (id,start_time,end_time,kind,resource_type,resource_id,"
    "app_name,app_bundle_id,title,document_path,source_url,source,strength,confidence,"
    "privacy_class,terms) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "start_time=excluded.start_time,end_time=excluded.end_time,kind=excluded.kind,"
    "resource_type=excluded.resource_type,resource_id=excluded.resource_id,"
    "app_name=excluded.app_name,app_bundle_id=excluded.app_bundle_id,title=excluded.title,"
    "document_path=excluded.document_path,source_url=excluded.source_url,"
    "source=excluded.source,strength=excluded.strength,confidence=excluded.confidence,"
    "privacy_class=excluded.privacy_class,terms=excluded.terms";

constexpr char kTermSeparator = '\x1f';

// The most characters each text is stored with.
constexpr std::size_t kIdCharacters = 512;
constexpr std::size_t kResourceIDCharacters = 1024;
constexpr std::size_t kAppNameCharacters = 96;
constexpr std::size_t kBundleIdentifierCharacters = 160;
constexpr std::size_t kTitleCharacters = 512;
constexpr std::size_t kDocumentPathCharacters = 2048;
constexpr std::size_t kSourceURLCharacters = 4096;

bool isUuid(std::string_view id) {
  static const std::regex kUuid(
      "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
  return id.size() == 36 && std::regex_match(id.begin(), id.end(), kUuid);
}

void cut(std::optional<std::string>& field, std::size_t characters) {
  if (field && field->size() > characters) *field = text::graphemePrefix(*field, characters);
}

void registerFolding(SQLiteDatabase& database) {
  database.defineTextFunction("mivora_fold", [](std::string_view text) {
    return evidence_words::normalized(text);
  });
}

// The columns of the table, in order; a file whose table has others is no store of this
// version, and the statements would fail on it one by one.
constexpr std::string_view kColumns[] = {
    "id", "start_time", "end_time", "kind", "resource_type", "resource_id", "app_name",
    "app_bundle_id", "title", "document_path", "source_url", "source", "strength",
    "confidence", "privacy_class", "terms"};

// Before anything changes the file: a table of other columns counts as damage.
void checkSchema(SQLiteDatabase& database) {
  std::vector<std::string> found;
  database.query("SELECT name FROM pragma_table_info('evidence_events') ORDER BY cid", {},
                 [&found](const SQLiteDatabase::Row& row) {
                   found.push_back(row.text(0));
                   return true;
                 });
  if (found.empty()) return;  // a new file
  if (!std::equal(found.begin(), found.end(), std::begin(kColumns), std::end(kColumns))) {
    throw SQLiteDatabase::Failure("the evidence store holds another schema",
                                  SQLiteDatabase::kCorrupt);
  }
}

void prepareConnection(SQLiteDatabase& database) {
  database.limitValueLength(EvidenceIndex::kLengthLimitBytes);
  checkSchema(database);
  for (const char* statement : kSchema) database.execute(statement);
  registerFolding(database);
}

}  // namespace

std::filesystem::path EvidenceIndex::defaultLocation() { return paths::dataFolder() / kFileName; }

EvidenceIndex::EvidenceIndex(std::filesystem::path file, std::chrono::duration<double> retention,
                             std::int64_t maximumEvents)
    : file_(std::move(file)),
      retention_(std::isnan(retention.count()) || retention < kMinimumRetention
                     ? std::chrono::duration<double>(kMinimumRetention)
                     : retention),
      maximumEvents_(std::max<std::int64_t>(maximumEvents, 1)) {}

EvidenceIndex::~EvidenceIndex() = default;

// --- Opening ---

SQLiteDatabase& EvidenceIndex::opened() {
  if (!database_) openDatabase();
  return *database_;
}

void EvidenceIndex::openDatabase() {
  const bool inMemory = file_.filename() == kInMemoryName;
  if (!inMemory) {
    if (auto failure = DatabaseFile::makePrivateFolder(file_.parent_path()))
      throw EvidenceIndexError(failure->message);
    try {
      DatabaseFile::setAsideWhatIsNoFile(file_, kReportName);
    } catch (const SQLiteDatabase::Failure& failure) {
      throw EvidenceIndexError(failure.message);
    }
  }
  std::unique_ptr<SQLiteDatabase> database;
  try {
    // Another process making the same file switches its journal at the same moment.
    database = DatabaseFile::whileHeld(
        [&] {
          std::unique_ptr<SQLiteDatabase> opened;
          try {
            opened = std::make_unique<SQLiteDatabase>(inMemory ? kInMemoryName : file_.string(),
                                                      SQLiteDatabase::Access::readWrite,
                                                      kBusyTimeoutMs);
          } catch (const SQLiteDatabase::Failure&) {
            throw EvidenceIndexError(EvidenceIndexError::kUnableToOpen);
          }
          prepareConnection(*opened);
          return opened;
        },
        DatabaseFile::sleepFor, kOpeningPatience);
  } catch (const SQLiteDatabase::Failure& failure) {
    // Closed before its files may move.
    database.reset();
    if (!inMemory && SQLiteDatabase::isDamage(failure.code) && damageRecovery_.takeFreshStart()) {
      setDamagedFileAside(failure);
      openDatabase();
      return;
    }
    throw EvidenceIndexError(failure.message);
  }
  if (!inMemory) {
    // A file that keeps its mode, or is not marked, still serves.
    DatabaseFile::restrictFiles(file_);
    BackupExclusion::shared()->exclude(file_);
  }
  database_ = std::move(database);
}

void EvidenceIndex::setDamagedFileAside(const SQLiteDatabase::Failure& reason) {
  try {
    const auto movedTo = DatabaseFile::moveAside(file_);
    FailureReport::shared().note(kReportName, "the store could not be read (" + reason.reason() +
                                                  "); it was moved to " + movedTo.string() +
                                                  " and a fresh store is created");
  } catch (const SQLiteDatabase::Failure& failure) {
    throw EvidenceIndexError(failure.message);
  }
}

void EvidenceIndex::guarded(const std::function<void(SQLiteDatabase&)>& operation) {
  try {
    operation(opened());
  } catch (const SQLiteDatabase::Failure& failure) {
    const bool damaged = database_ && database_->foundDamage();
    if (damaged && file_.filename() != kInMemoryName && damageRecovery_.takeFreshStart()) {
      const SQLiteDatabase::Failure damage = *database_->damage();
      database_.reset();
      rowCount_.reset();
      setDamagedFileAside(damage);
    }
    throw EvidenceIndexError(failure.message);
  }
}

// --- Recording ---

std::string EvidenceIndex::derivedKey(const MivoraEvidenceEvent& event) {
  const auto milliseconds =
      static_cast<std::int64_t>(std::round(secondsSince1970(event.start) * 1000.0));
  std::string resource = "event";
  for (const auto* field : {&event.resourceID, &event.documentPath, &event.sourceURL,
                            &event.title, &event.appName}) {
    if (*field) {
      resource = **field;
      break;
    }
  }
  return std::string(toString(event.source)) + ":" + std::string(toString(event.kind)) + ":" +
         std::to_string(milliseconds) + ":" + resource;
}


bool EvidenceIndex::allows(const MivoraEvidenceEvent& event, const IndexPolicy& policy) {
  if (event.documentPath) {
    if (policy.excludesAnyFormOf(*event.documentPath)) return false;
    return !policy.hidesContent(std::filesystem::path(*event.documentPath).filename().string());
  }
  if (event.title) return !policy.hidesContent(*event.title);
  return true;
}

MivoraEvidenceEvent EvidenceIndex::bounded(const MivoraEvidenceEvent& event) {
  MivoraEvidenceEvent result = event;
  if (isUuid(result.id)) result.id = derivedKey(event);
  // Addresses are kept without a password or a token-like parameter, also inside ids.
  result.id = SecretMasker::storableAddress(result.id);
  if (result.resourceID) result.resourceID = SecretMasker::storableAddress(*result.resourceID);
  if (result.sourceURL) result.sourceURL = SecretMasker::storableAddress(*result.sourceURL);
  if (result.id.size() > kIdCharacters) result.id = text::graphemePrefix(result.id, kIdCharacters);
  cut(result.resourceID, kResourceIDCharacters);
  cut(result.appName, kAppNameCharacters);
  cut(result.appBundleIdentifier, kBundleIdentifierCharacters);
  cut(result.title, kTitleCharacters);
  cut(result.documentPath, kDocumentPathCharacters);
  cut(result.sourceURL, kSourceURLCharacters);
  result.confidence = MivoraEvidenceEvent::clampedConfidence(result.confidence);
  return result;
}

bool EvidenceIndex::accepts(const MivoraEvidenceEvent& event, const IndexPolicy& policy,
                            Date now) const {
  if (event.start > now || event.end > now) return false;
  if (now - event.end > retention_) return false;
  return allows(event, policy);
}

void EvidenceIndex::record(const MivoraEvidenceEvent& event, const IndexPolicy& policy, Date now) {
  std::lock_guard lock(mutex_);
  if (!accepts(event, policy, now)) return;
  guarded([&](SQLiteDatabase&) { recordOne(event, policy, now); });
}

void EvidenceIndex::record(const std::vector<MivoraEvidenceEvent>& events,
                           const IndexPolicy& policy, Date now) {
  if (events.empty()) return;
  std::lock_guard lock(mutex_);
  guarded([&](SQLiteDatabase& database) {
    try {
      database.transaction([&] {
        for (const MivoraEvidenceEvent& event : events) {
          if (accepts(event, policy, now)) recordOne(event, policy, now);
        }
      });
    } catch (...) {
      // Rows counted inside the rolled-back transaction are gone again.
      rowCount_.reset();
      throw;
    }
  });
}

void EvidenceIndex::recordOne(const MivoraEvidenceEvent& event, const IndexPolicy&, Date now) {
  // Compared this way round: before the first maintenance `lastMaintenance_` is the distant
  // past, and `now` minus that overflows.
  if (lastMaintenance_ <= now - kMaintenanceInterval) {
    deleteExpiredRows(now);
    lastMaintenance_ = now;
  }
  write(bounded(event));
  if (rowCount_) {
    ++*rowCount_;
  } else {
    rowCount_ = database_->scalarInt("SELECT COUNT(*) FROM evidence_events").value_or(0);
  }
  if (*rowCount_ > maximumEvents_) {
    trim();
    rowCount_.reset();
  }
}

void EvidenceIndex::write(const MivoraEvidenceEvent& event) {
  const std::string terms = text::joined(event.terms, std::string_view(&kTermSeparator, 1));
  const std::optional<std::string> resourceType =
      event.resourceType ? std::optional<std::string>(toString(*event.resourceType)) : std::nullopt;
  database_->prepare(kUpsert)
      .bind(event.id, secondsSince1970(event.start), secondsSince1970(event.end),
            toString(event.kind), resourceType, event.resourceID, event.appName,
            event.appBundleIdentifier, event.title, event.documentPath, event.sourceURL,
            toString(event.source), weight(event.strength), event.confidence,
            toString(event.privacyClass), terms)
      .run();
}

// --- Maintenance ---

std::int64_t EvidenceIndex::deleteExpired(Date now) {
  std::lock_guard lock(mutex_);
  std::int64_t deleted = 0;
  guarded([&](SQLiteDatabase&) { deleted = deleteExpiredRows(now); });
  return deleted;
}

std::int64_t EvidenceIndex::deleteExpiredRows(Date now) {
  const Date oldestKept = now - std::chrono::duration_cast<Date::duration>(retention_);
  database_->run("DELETE FROM evidence_events WHERE end_time < ?", {oldestKept});
  rowCount_.reset();
  return database_->changes();
}

void EvidenceIndex::trim() {
  database_->run(
      "DELETE FROM evidence_events WHERE id IN (SELECT id FROM evidence_events "
      "ORDER BY start_time DESC LIMIT -1 OFFSET ?)",
      {maximumEvents_});
}

void EvidenceIndex::clear(std::optional<EvidenceSource> source) {
  std::lock_guard lock(mutex_);
  rowCount_.reset();
  guarded([&](SQLiteDatabase& database) {
    if (source) {
      database.run("DELETE FROM evidence_events WHERE source=?", {toString(*source)});
    } else {
      database.run("DELETE FROM evidence_events");
    }
  });
}

std::int64_t EvidenceIndex::count(std::optional<EvidenceSource> source) {
  std::lock_guard lock(mutex_);
  std::int64_t rows = 0;
  guarded([&](SQLiteDatabase& database) {
    try {
      rows = source ? database.scalarInt("SELECT count(*) FROM evidence_events WHERE source=?",
                                         {toString(*source)})
                          .value_or(0)
                    : database.scalarInt("SELECT count(*) FROM evidence_events").value_or(0);
    } catch (const SQLiteDatabase::Failure&) {
      if (database.foundDamage()) throw;
    }
  });
  return rows;
}

}  // namespace mivora
