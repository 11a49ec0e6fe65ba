// Listings of the file index: the newest entries that pass a listing's filters (folder flag,
// extensions, a time range, folders, a name prefix, projects). Every query keeps the rows it
// read before a failure.
#include <algorithm>
#include <functional>
#include <tuple>
#include <set>
#include <string>
#include <utility>

#include "core/runtime/Text.h"
#include "core/store/MivoraStoreReading.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;
using Values = SQLiteDatabase::Values;
using store_reading::kRecordColumns;
using store_reading::placeholders;
using store_reading::recordFrom;

// For LIKE with "\" as the escape character.
std::string escapedForLike(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '%' || c == '_') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Strictly below any of the folders, compared byte for byte (see the sweep in the writing
// side); the folders' values are appended. `path` is the column as the statement names it.
std::string belowAny(const std::vector<std::string>& folders, const std::string& path,
                     Values& values) {
  const std::string one = "(" + path + " >= ? || '/' AND " + path + " < ? || '0')";
  std::vector<std::string> conditions(folders.size(), one);
  for (const std::string& folder : folders) {
    values.emplace_back(folder);
    values.emplace_back(folder);
  }
  return text::joined(conditions, " OR ");
}

// A listing reads its candidates through the index of one of its conditions when that index
// holds at most this many entries per row asked for; beyond it, reading the newest entries
// first and testing them reaches the limit sooner.
constexpr int kLeadEntriesPerRow = 4;

// A time range also leads while it holds at most this share of the index (one entry in four):
// reading the newest entries first may have to read the whole index when the other filters
// pass few of them, as on a home whose files were all copied or restored today, so the rows
// in range cost less even with a look-up of each. Beyond that share the newest-first reading
// costs at most four times the rows in range.
constexpr std::int64_t kIndexEntriesPerDatedEntry = 4;

// The condition whose index finds a listing's candidates; the others are tested on the rows it
// yields. A listing without one reads the newest entries first and stops at its limit.
// While a first crawl defers the indexes, every listing reads the whole table and sorts it.
enum class Lead { newest, time, names, extensions, table };

// Whether the indexes listings name are all there: a first crawl builds them only at its end.
bool listingIndexesBuilt(SQLiteDatabase& database) {
  return answerFailure(
      MivoraStore::kReportName,
      [&] {
        return database.scalarInt(
                   "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                   "('files_mtime', 'files_ext', 'files_ctime', 'files_added')") == 4;
      },
      [] { return false; });
}

// How many entries the statement counts, stopping at `cap`; the cap when it fails.
std::int64_t countUpTo(SQLiteDatabase& database, const std::string& selection,
                       const Values& bound, std::int64_t cap) {
  Values values;
  values.reserve(bound.size() + 1);
  values.insert(values.end(), bound.begin(), bound.end());
  values.emplace_back(cap);
  return answerFailure(
      MivoraStore::kReportName,
      [&] {
        return database.scalarInt("SELECT count(*) FROM (" + selection + " LIMIT ?)", values)
            .value_or(cap);
      },
      [&] { return cap; });
}

// Whether the three date indexes hold few entries within the range: each counted from its
// index alone.
bool fewDated(SQLiteDatabase& database, const DateInterval& range, std::int64_t cap) {
  const Values bounds = {secondsSince1970(range.start), secondsSince1970(range.end)};
  std::int64_t total = 0;
  for (const auto& [date, index] : {std::pair{"mtime", "files_mtime"},
                                    std::pair{"ctime", "files_ctime"},
                                    std::pair{"added", "files_added"}}) {
    const std::string selection = std::string("SELECT 1 FROM files INDEXED BY ") + index +
                                  " WHERE " + date + " BETWEEN ? AND ?";
    total += countUpTo(database, selection, bounds, cap - total);
    if (total >= cap) return false;
  }
  return true;
}

// The share of the index a time range may hold and still lead, from the highest row id (the
// number of rows or more, read from the end of the table); 0 when it cannot be read.
std::int64_t indexShareForDates(SQLiteDatabase& database) {
  return answerFailure(
      MivoraStore::kReportName,
      [&] { return database.scalarInt("SELECT max(id) FROM files").value_or(0); },
      [] { return std::int64_t{0}; }) /
         kIndexEntriesPerDatedEntry;
}

bool fewWithExtensions(SQLiteDatabase& database, const std::set<std::string>& extensions,
                       std::int64_t cap) {
  if (extensions.size() == 1) return true;  // read newest first, so it stops at the limit
  const std::string selection = "SELECT 1 FROM files INDEXED BY files_ext WHERE ext IN (" +
                                placeholders(extensions.size()) + ")";
  return countUpTo(database, selection, Values(extensions.begin(), extensions.end()), cap) < cap;
}

// A name prefix and a folder hold few entries; a date range or extensions are counted first
// (the date range by `fewDated`, which answers as the function of that name does).
using FewDated = std::function<bool(const DateInterval&, std::int64_t cap)>;
Lead leadOf(SQLiteDatabase& database, const MivoraStore::RecentQuery& query,
            const FewDated& fewDated) {
  if (query.namedOrBelow) return Lead::names;
  const std::int64_t cap = std::int64_t{kLeadEntriesPerRow} * std::max(query.limit, 1);
  if (query.modifiedIn &&
      fewDated(*query.modifiedIn, std::max(cap, indexShareForDates(database)))) {
    return Lead::time;
  }
  if (query.extensions && !query.extensions->empty() &&
      fewWithExtensions(database, *query.extensions, cap)) {
    return Lead::extensions;
  }
  return Lead::newest;
}

// The column as a condition names it: a unary "+" keeps the planner from reading a condition
// through its index when another condition leads.
std::string column(const char* name, bool indexed) {
  return indexed ? std::string(name) : std::string("+") + name;
}

// Modified, created or added within the range, tested on each row read (no date index used).
std::string datedTest(const DateInterval& range, Values& values) {
  std::vector<std::string> dates;
  for (const char* date : {"mtime", "ctime", "added"}) {
    dates.push_back("(" + column(date, /*indexed=*/false) + " BETWEEN ? AND ?)");
    values.emplace_back(secondsSince1970(range.start));
    values.emplace_back(secondsSince1970(range.end));
  }
  return "(" + text::joined(dates, " OR ") + ")";
}

// The same rows found through the three date indexes: only the entries in range are read.
// Left to an OR of the three dates, SQLite prefers reading the whole modification-time index
// newest first (it yields the listing's order), which costs the whole index when few entries
// lie in range.
std::string datedIds(const DateInterval& range, Values& values) {
  std::vector<std::string> arms;
  for (const auto& [date, index] : {std::pair{"mtime", "files_mtime"},
                                    std::pair{"ctime", "files_ctime"},
                                    std::pair{"added", "files_added"}}) {
    arms.push_back(std::string("SELECT id FROM files INDEXED BY ") + index + " WHERE " + date +
                   " BETWEEN ? AND ?");
    values.emplace_back(secondsSince1970(range.start));
    values.emplace_back(secondsSince1970(range.end));
  }
  return "id IN (" + text::joined(arms, " UNION ") + ")";
}

// The WHERE conditions of `recent` with their values, in statement order; the extensions are
// left to the caller when they lead.
void addRecentConditions(const MivoraStore::RecentQuery& query, Lead lead,
                         std::vector<std::string>& conditions, Values& values) {
  if (query.directoriesOnly) {
    conditions.emplace_back("is_dir = ?");
    values.emplace_back(*query.directoriesOnly);
  }
  if (query.extensions && !query.extensions->empty() && lead != Lead::extensions) {
    conditions.push_back("+ext IN (" + placeholders(query.extensions->size()) + ")");
    for (const std::string& extension : *query.extensions) values.emplace_back(extension);
  }
  if (query.modifiedIn) {
    conditions.push_back(lead == Lead::time ? datedIds(*query.modifiedIn, values)
                                            : datedTest(*query.modifiedIn, values));
  }
  if (query.pathContaining) {
    conditions.emplace_back("path LIKE ? ESCAPE '\\'");
    values.emplace_back("%/" + escapedForLike(*query.pathContaining) + "/%");
  }
  if (query.under && !query.under->empty()) {
    conditions.push_back("(" + belowAny(*query.under, column("path", lead == Lead::newest),
                                        values) + ")");
  }
  if (query.namedOrBelow) {
    const bool indexed = lead == Lead::names;
    std::string condition = column("name", indexed) + " LIKE ? ESCAPE '\\'";
    values.emplace_back(escapedForLike(query.namedOrBelow->namePrefix) + "%");
    if (!query.namedOrBelow->folders.empty()) {
      condition +=
          " OR " + belowAny(query.namedOrBelow->folders, column("path", indexed), values);
    }
    conditions.push_back("(" + condition + ")");
  }
  if (query.projectsOnly) conditions.emplace_back("path = project_root");
}

// How the statement reads the table: newest first through the modification-time index; by
// row id from the date indexes' entries in range (no other index may take their place); else
// as SQLite chooses.
std::string tableAccess(Lead lead) {
  switch (lead) {
    case Lead::newest: return " INDEXED BY files_mtime";
    case Lead::time:
    case Lead::table: return " NOT INDEXED";
    case Lead::names:
    case Lead::extensions: return "";
  }
  return "";
}

// Newest first. Entries found by their dates or read from the table and modified at the same
// moment come in the modification-time index's own order, as a reading of that index would
// give them.
std::string orderBy(Lead lead) {
  return lead == Lead::time || lead == Lead::table ? " ORDER BY mtime DESC, is_dir, path"
                                                   : " ORDER BY mtime DESC";
}

std::string whereClause(const std::vector<std::string>& conditions) {
  return conditions.empty() ? "" : " WHERE " + text::joined(conditions, " AND ");
}

// The newest entries of each extension, read from the extension index, which stops at the
// limit; the newest of them all are the listing's.
std::string byExtension(const MivoraStore::RecentQuery& query,
                        const std::vector<std::string>& conditions, const Values& conditionValues,
                        Values& values) {
  std::vector<std::string> conditionsWithExtension = {"ext = ?"};
  conditionsWithExtension.insert(conditionsWithExtension.end(), conditions.begin(),
                                 conditions.end());
  const std::string arm = std::string("SELECT * FROM (SELECT ") + kRecordColumns +
                          " FROM files INDEXED BY files_ext" +
                          whereClause(conditionsWithExtension) + " ORDER BY mtime DESC LIMIT ?)";
  std::vector<std::string> arms;
  for (const std::string& extension : *query.extensions) {
    arms.push_back(arm);
    values.emplace_back(extension);
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    values.emplace_back(query.limit);
  }
  return "SELECT * FROM (" + text::joined(arms, " UNION ALL ") + ")";
}

}  // namespace

std::vector<MivoraStore::IndexedRecord> MivoraStore::recent(const RecentQuery& query,
                                                            std::stop_token stop) {
  std::vector<IndexedRecord> result;
  recent(
      query,
      [&](IndexedRecord&& entry) {
        result.push_back(std::move(entry));
        return true;
      },
      stop);
  return result;
}

void MivoraStore::recent(const RecentQuery& query, const RecordVisitor& visit,
                         std::stop_token stop) {
  reading(stop, [&](SQLiteDatabase& database) { recentOn(database, query, visit, stop); });
}

bool MivoraStore::hasUndatedEntries(std::stop_token stop) {
  return reading(stop, [&](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] {
          return database.scalarInt("SELECT EXISTS(SELECT 1 FROM files WHERE mtime IS NULL)")
                     .value_or(1) != 0;
        },
        [] { return true; });
  });
}

bool MivoraStore::fewDatedKept(SQLiteDatabase& database, const DateInterval& range,
                               std::int64_t cap, const std::stop_token& stop) {
  // The writer's connection sees no change in its own commits, so only the reader keeps.
  if (!reader_ || &database != reader_.get()) return fewDated(database, range, cap);
  const std::optional<std::int64_t> version = answerFailure(
      kReportName, [&] { return database.scalarInt("PRAGMA data_version"); },
      [] { return std::optional<std::int64_t>(); });
  if (!version) return fewDated(database, range, cap);
  FewDatedAnswers& kept = fewDatedAnswers_;
  if (kept.reader != &database || kept.dataVersion != version) {
    kept = {.reader = &database, .dataVersion = version, .answers = {}};
  }
  const auto key = std::tuple(secondsSince1970(range.start), secondsSince1970(range.end), cap);
  if (const auto found = kept.answers.find(key); found != kept.answers.end()) return found->second;
  const bool few = fewDated(database, range, cap);
  if (!stop.stop_requested()) kept.answers.emplace(key, few);
  return few;
}

std::pair<std::string, Values> MivoraStore::recentStatement(SQLiteDatabase& database,
                                                            const RecentQuery& query,
                                                            const std::stop_token& stop) {
  const Lead lead = !listingIndexesBuilt(database)
                        ? Lead::table
                        : leadOf(database, query, [&](const DateInterval& range, std::int64_t cap) {
                            return fewDatedKept(database, range, cap, stop);
                          });
  std::vector<std::string> conditions;
  Values conditionValues;
  addRecentConditions(query, lead, conditions, conditionValues);
  Values values;
  std::string source;
  if (lead == Lead::extensions) {
    source = byExtension(query, conditions, conditionValues, values);
  } else {
    // The newest entries are read from the modification-time index, which also holds the
    // folder flag, path, extension and the other dates, so only the entries that pass the
    // filters are read from the table, and the reading stops at the limit: left to itself,
    // SQLite reads every entry below given folders by path, or every entry with the extensions
    // or in the time range through their indexes, and sorts them all.
    source = std::string("SELECT ") + kRecordColumns + " FROM files" + tableAccess(lead) +
             whereClause(conditions);
    values = std::move(conditionValues);
  }
  values.emplace_back(query.limit);
  return {source + orderBy(lead) + " LIMIT ?", std::move(values)};
}

void MivoraStore::recentOn(SQLiteDatabase& database, const RecentQuery& query,
                           const RecordVisitor& visit, const std::stop_token& stop) {
  const auto [sql, values] = recentStatement(database, query, stop);
  // After a failure the rows read so far stand.
  answerFailure(kReportName, [&] {
    database.query(sql, values,
                   [&](const Row& row) { return visit({row.int64(0), recordFrom(row)}); });
  });
}

std::vector<std::string> MivoraStore::recentPlan(const RecentQuery& query) {
  return reading({}, [&](SQLiteDatabase& database) {
    const auto [sql, values] = recentStatement(database, query, {});
    std::vector<std::string> lines;
    answerFailure(kReportName, [&] {
      database.query("EXPLAIN QUERY PLAN " + sql, values, [&](const Row& row) {
        lines.push_back(row.text(3));
        return true;
      });
    });
    return lines;
  });
}

std::vector<FileRecord> MivoraStore::allRecords(int limit) {
  std::vector<FileRecord> records;
  for (IndexedRecord& entry : recent({.limit = limit})) records.push_back(std::move(entry.record));
  return records;
}

}  // namespace mivora
