// The read side of the file index. Every query keeps the rows it read before a failure.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_set>

#include "core/model/mail/MailSenderMatch.h"
#include "core/runtime/Text.h"
#include "core/store/MivoraStore.h"
#include "core/store/NearSpellings.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;
using Values = SQLiteDatabase::Values;

// Every query that returns records selects these columns, in this order (see `recordFrom`).
constexpr const char* kRecordColumns =
    "id, path, name, is_dir, mtime, ctime, added, project_root, origin_app, source_url, domain, "
    "sender, service, description";

// Full-text hits in the index's own order, newest entry first: no statement ranks every match
// (a common word or a short prefix matches most of the index), so each stops at its limit.
// The name look-up reads the name and path, to rank its hits by how closely they hold the term,
// from the table of records, which is far smaller than the stored text.
constexpr const char* kNameMatches =
    "SELECT files.id, files.name, files.path FROM files_fts "
    "JOIN files ON files.id = files_fts.rowid "
    "WHERE files_fts MATCH ? ORDER BY files_fts.rowid DESC LIMIT ?";
constexpr const char* kMatchIds =
    "SELECT rowid FROM files_fts WHERE files_fts MATCH ? ORDER BY rowid DESC LIMIT ?";
// One word's number of occurrences: the vocabulary table finds a single word through the index,
// while a range of words costs a count of every word in it (every word under one letter).
constexpr const char* kVocabularyCount = "SELECT cnt FROM files_vocab WHERE term = ?";
const std::string kRecordByPath =
    std::string("SELECT ") + kRecordColumns + " FROM files WHERE path = ?";
const std::string kRecordsFromSenders = std::string("SELECT ") + kRecordColumns +
                                        " FROM files WHERE sender IS NOT NULL ORDER BY mtime DESC";
constexpr const char* kContentByPath =
    "SELECT f.content FROM files_fts f JOIN files ON files.id = f.rowid WHERE files.path = ?";
// Column weights of code_fts: symbol, imports, identifiers, body.
constexpr const char* kCodeMatchHead =
    "SELECT c.id, c.path, c.project_root, c.language, c.kind, c.symbol, c.signature, c.start_line, "
    "c.end_line, c.is_test,\n"
    "       bm25(code_fts, 8.0, 5.0, 3.0, 1.0), f.body\n"
    "FROM code_fts f JOIN code_chunks c ON c.id = f.rowid\n"
    "WHERE code_fts MATCH ?";
constexpr const char* kCodeMatchTail = "\nORDER BY bm25(code_fts, 8.0, 5.0, 3.0, 1.0) LIMIT ?";
constexpr const char* kCodeDefinitions =
    "SELECT c.id, c.path, c.project_root, c.language, c.kind, c.symbol, c.signature, c.start_line, "
    "c.end_line, c.is_test, f.body\n"
    "FROM code_chunks c JOIN code_fts f ON f.rowid = c.id\n"
    "WHERE c.symbol = ? COLLATE NOCASE ORDER BY c.is_test LIMIT ?";

constexpr std::size_t kShortestTypoTerm = 4;
constexpr std::size_t kMaxTypoDistance = 1;

std::optional<Date> optionalDate(const Row& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return dateFromSecondsSince1970(row.real(column));
}

FileRecord recordFrom(const Row& row) {
  return FileRecord{
      .path = row.string(1).value_or(""),
      .name = row.string(2).value_or(""),
      .isDirectory = row.int64(3) == 1,
      .modified = optionalDate(row, 4),
      .created = optionalDate(row, 5),
      .added = optionalDate(row, 6),
      .projectRoot = row.string(7).value_or(""),
      .originApp = row.string(8),
      .sourceURL = row.string(9),
      .domain = row.string(10),
      .sender = row.string(11),
      .service = row.string(12),
      .projectDescription = row.string(13),
  };
}

// The columns shared by both code queries; `body` and `rank` sit at different columns.
CodeHit codeHitFrom(const Row& row, int bodyColumn, std::optional<int> rankColumn) {
  return CodeHit{
      .id = row.int64(0),
      .path = row.string(1).value_or(""),
      .projectRoot = row.string(2).value_or(""),
      .language = row.string(3).value_or(""),
      .kind = enumFromString<CodeChunk::Kind>(row.string(4).value_or(""))
                  .value_or(CodeChunk::Kind::block),
      .symbol = row.string(5),
      .signature = row.string(6),
      .startLine = static_cast<int>(row.int64(7)),
      .endLine = static_cast<int>(row.int64(8)),
      .isTest = row.int64(9) == 1,
      .rank = rankColumn ? row.real(*rankColumn) : 0.0,
      .body = row.string(bodyColumn).value_or(""),
  };
}

// An FTS5 string holding the term as a phrase of its words: with its double quotes removed
// nothing in the term (operators, column filters, stars) is read as query syntax.
std::string withoutQuotes(std::string_view term) {
  std::string cleaned;
  cleaned.reserve(term.size());
  std::copy_if(term.begin(), term.end(), std::back_inserter(cleaned),
               [](char c) { return c != '"'; });
  return cleaned;
}

std::string phrase(const std::string& cleanedTerm, bool prefix) {
  return "\"" + cleanedTerm + "\"" + (prefix ? "*" : "");
}

// The expression limited to one column of files_fts.
std::string inColumn(const char* column, const std::string& expression) {
  return std::string("{") + column + "} : (" + expression + ")";
}

// Whether the words hold the wanted words one after another; with `lastAsPrefix`, the last of
// them may begin a longer word.
bool holdsWords(const std::vector<std::string>& words, const std::vector<std::string>& wanted,
                bool lastAsPrefix) {
  if (wanted.empty() || words.size() < wanted.size()) return false;
  for (std::size_t start = 0; start + wanted.size() <= words.size(); ++start) {
    bool held = true;
    for (std::size_t i = 0; i < wanted.size() && held; ++i) {
      const std::string& word = words[start + i];
      held = lastAsPrefix && i + 1 == wanted.size() ? word.starts_with(wanted[i])
                                                    : word == wanted[i];
    }
    if (held) return true;
  }
  return false;
}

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

std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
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

// The condition whose index finds a listing's candidates; the others are tested on the rows it
// yields. A listing without one reads the newest entries first and stops at its limit.
enum class Lead { newest, time, names, extensions };

// How many entries the statement counts, stopping at `cap`; the cap when it fails.
std::int64_t countUpTo(SQLiteDatabase& database, const std::string& selection, Values values,
                       std::int64_t cap) {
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

bool fewWithExtensions(SQLiteDatabase& database, const std::set<std::string>& extensions,
                       std::int64_t cap) {
  if (extensions.size() == 1) return true;  // read newest first, so it stops at the limit
  const std::string selection = "SELECT 1 FROM files INDEXED BY files_ext WHERE ext IN (" +
                                placeholders(extensions.size()) + ")";
  return countUpTo(database, selection, Values(extensions.begin(), extensions.end()), cap) < cap;
}

// A name prefix and a folder hold few entries; a date range or extensions are counted first.
Lead leadOf(SQLiteDatabase& database, const MivoraStore::RecentQuery& query) {
  if (query.namedOrBelow) return Lead::names;
  const std::int64_t cap = std::int64_t{kLeadEntriesPerRow} * std::max(query.limit, 1);
  if (query.modifiedIn && fewDated(database, *query.modifiedIn, cap)) return Lead::time;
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
    const bool indexed = lead == Lead::time;
    std::vector<std::string> dates;
    for (const char* date : {"mtime", "ctime", "added"}) {
      dates.push_back("(" + column(date, indexed) + " BETWEEN ? AND ?)");
      values.emplace_back(secondsSince1970(query.modifiedIn->start));
      values.emplace_back(secondsSince1970(query.modifiedIn->end));
    }
    conditions.push_back("(" + text::joined(dates, " OR ") + ")");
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

// A name hit's rank, smaller first, much as a weighted full-text rank would order them: a name
// holding the whole term before one holding a longer word that begins with it (a prefix
// look-up); then an entry whose folder path holds the term too; then shorter names and paths,
// where the term says more about the entry.
struct NameHit {
  bool longerWord;
  bool notInPath;
  std::size_t nameWords;
  std::size_t pathWords;
  std::int64_t id;

  auto key() const { return std::tie(longerWord, notInPath, nameWords, pathWords); }
};

// The words are folded as the full-text tokenizer folds them, near enough to tell a whole-word
// hit from a hit on a longer word.
NameHit nameHit(const Row& row, const std::vector<std::string>& termWords, bool prefix) {
  const std::vector<std::string> name =
      text::words(row.string(1).value_or(""), text::WordCase::folded);
  const std::string path = row.string(2).value_or("");
  const std::vector<std::string> folder =
      text::words(std::string_view(path).substr(0, path.rfind('/') + 1), text::WordCase::folded);
  const bool known = !termWords.empty();
  return NameHit{.longerWord = known && prefix && !holdsWords(name, termWords, false),
                 .notInPath = known && !holdsWords(folder, termWords, prefix),
                 .nameWords = name.size(),
                 .pathWords = folder.size(),
                 .id = row.int64(0)};
}

}  // namespace

template <class Read>
auto MivoraStore::reading(const std::stop_token& stop, Read&& read) {
  std::lock_guard readLock(readMutex_);
  if (readerStale_.exchange(false) && reader_ && location_) reader_ = openReader(*location_);
  if (!reader_) {
    const Operation operation(*this);
    const SQLiteDatabase::Interruption interruption(*database_, stop);
    return read(*database_);
  }
  // Damage the reader meets is the file's: the store starts afresh as if a write had met it.
  struct DamageCheck {
    MivoraStore& store;
    ~DamageCheck() {
      if (!store.reader_->foundDamage()) return;
      const Operation operation(store);
      store.readerFoundDamage_ = true;
    }
  } damageCheck{*this};
  const SQLiteDatabase::Interruption interruption(*reader_, stop);
  return read(*reader_);
}

std::vector<std::int64_t> MivoraStore::matches(std::string_view term, bool prefix, int limit,
                                               std::stop_token stop) {
  const std::string cleaned = withoutQuotes(term);
  if (cleaned.empty()) return {};
  return reading(stop, [&](SQLiteDatabase& database) {
    return matchingIds(database, phrase(cleaned, prefix),
                       text::words(cleaned, text::WordCase::folded), prefix, limit);
  });
}

std::vector<std::int64_t> MivoraStore::matchesAll(const std::vector<std::string>& terms,
                                                  int limit, std::stop_token stop) {
  std::vector<std::string> cleaned;
  for (const std::string& term : terms) {
    if (std::string text = withoutQuotes(term); !text.empty()) cleaned.push_back(std::move(text));
  }
  if (cleaned.size() < 2) return {};
  std::vector<std::string> phrases;
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    phrases.push_back(phrase(cleaned[i], /*prefix=*/i + 1 == cleaned.size()));
  }
  return reading(stop, [&](SQLiteDatabase& database) {
    return matchingIds(database, text::joined(phrases, " AND "), {}, true, limit);
  });
}

// The name hits first, then the hits in the folder path, then the others, at most `limit` in
// all; within the last two, newest entry first. `termWords` are the words of a single term
// (none for several terms); `prefix` says the last of them may begin a longer word.
std::vector<std::int64_t> MivoraStore::matchingIds(SQLiteDatabase& database,
                                                   const std::string& expression,
                                                   const std::vector<std::string>& termWords,
                                                   bool prefix, int limit) {
  const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
  std::vector<NameHit> names;
  // After a failure the name hits read so far stand, and so do the hits the other look-ups find.
  answerFailure(kReportName, [&] {
    database.query(kNameMatches, {inColumn("name", expression), limit}, [&](const Row& row) {
      names.push_back(nameHit(row, termWords, prefix));
      return true;
    });
  });
  std::ranges::stable_sort(names, {}, &NameHit::key);
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> listed;
  for (const NameHit& hit : names) {
    if (listed.insert(hit.id).second) ids.push_back(hit.id);
  }
  for (const std::string& scoped : {inColumn("path", expression), expression}) {
    if (ids.size() >= wanted) break;
    const bool read = answerFailure(
        kReportName,
        [&] {
          database.query(kMatchIds, {scoped, limit}, [&](const Row& row) {
            if (listed.insert(row.int64(0)).second) ids.push_back(row.int64(0));
            return ids.size() < wanted;
          });
          return true;
        },
        [] { return false; });
    if (!read) break;  // a stopped search stops here; the ids read so far stand
  }
  if (ids.size() > wanted) ids.resize(wanted);
  return ids;
}

// The index's words one edit away from the term, with its first character and a length within
// one of its own, most frequent first. Each spelling one edit away is looked up by itself.
std::vector<std::string> MivoraStore::vocabulary(std::string_view near, int limit,
                                                 std::stop_token stop) {
  const std::size_t length = text::graphemeCount(near);
  if (length < kShortestTypoTerm || limit <= 0) return {};
  const std::string first = text::graphemePrefix(near, 1);
  struct Word {
    std::int64_t occurrences;
    std::string text;
  };
  std::vector<Word> found;
  // After a failure the words found so far stand.
  reading(stop, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      for (std::string& spelling : nearSpellings(near)) {
        if (stop.stop_requested()) return;
        if (!spelling.starts_with(first)) continue;
        const auto occurrences = database.scalarInt(kVocabularyCount, {spelling});
        if (!occurrences) continue;
        const std::size_t spellingLength = text::graphemeCount(spelling);
        if (spellingLength + kMaxTypoDistance < length ||
            spellingLength > length + kMaxTypoDistance) {
          continue;
        }
        found.push_back({*occurrences, std::move(spelling)});
      }
    });
  });
  std::ranges::sort(found, [](const Word& a, const Word& b) {
    return std::tie(b.occurrences, a.text) < std::tie(a.occurrences, b.text);
  });
  std::vector<std::string> words;
  for (Word& word : found) {
    if (words.size() >= static_cast<std::size_t>(limit)) break;
    words.push_back(std::move(word.text));
  }
  return words;
}

std::unordered_map<std::int64_t, FileRecord> MivoraStore::records(
    const std::vector<std::int64_t>& ids, std::stop_token stop) {
  std::unordered_map<std::int64_t, FileRecord> result;
  reading(stop, [&](SQLiteDatabase& database) {
    for (std::size_t start = 0; start < ids.size(); start += kIdBatchSize) {
      const std::size_t count = std::min(kIdBatchSize, ids.size() - start);
      const std::string sql = std::string("SELECT ") + kRecordColumns +
                              " FROM files WHERE id IN (" + placeholders(count) + ")";
      const Values values(ids.begin() + static_cast<std::ptrdiff_t>(start),
                          ids.begin() + static_cast<std::ptrdiff_t>(start + count));
      std::vector<std::pair<std::int64_t, FileRecord>> batch;
      const bool read = answerFailure(
          kReportName,
          [&] {
            database.query(sql, values, [&](const Row& row) {
              batch.emplace_back(row.int64(0), recordFrom(row));
              return true;
            });
            return true;
          },
          [] { return false; });
      if (!read) continue;  // a failing batch adds nothing; the others still count
      for (auto& [id, record] : batch) result.insert_or_assign(id, std::move(record));
    }
  });
  return result;
}

std::vector<MivoraStore::IndexedRecord> MivoraStore::recent(const RecentQuery& query,
                                                            std::stop_token stop) {
  return reading(stop, [&](SQLiteDatabase& database) { return recentOn(database, query); });
}

std::vector<MivoraStore::IndexedRecord> MivoraStore::recentOn(SQLiteDatabase& database,
                                                              const RecentQuery& query) {
  const Lead lead = leadOf(database, query);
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
    source = std::string("SELECT ") + kRecordColumns + " FROM files" +
             (lead == Lead::newest ? " INDEXED BY files_mtime" : "") + whereClause(conditions);
    values = std::move(conditionValues);
  }
  values.emplace_back(query.limit);
  const std::string sql = source + " ORDER BY mtime DESC LIMIT ?";
  std::vector<IndexedRecord> result;
  // After a failure the rows read so far stand.
  answerFailure(kReportName, [&] {
    database.query(sql, values, [&](const Row& row) {
      result.push_back({row.int64(0), recordFrom(row)});
      return true;
    });
  });
  return result;
}

std::vector<FileRecord> MivoraStore::allRecords(int limit) {
  std::vector<FileRecord> records;
  for (IndexedRecord& entry : recent({.limit = limit})) records.push_back(std::move(entry.record));
  return records;
}

std::optional<FileRecord> MivoraStore::record(std::string_view path, std::stop_token stop) {
  const std::string target = canonical(path);
  return reading(stop, [&](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] {
          std::optional<FileRecord> found;
          database.query(kRecordByPath, {target}, [&](const Row& row) {
            found = recordFrom(row);
            return false;
          });
          return found;
        },
        [] { return std::optional<FileRecord>(); });
  });
}

std::optional<std::string> MivoraStore::content(std::string_view path) {
  const std::string target = canonical(path);
  std::optional<std::string> text;
  const bool read = reading({}, [&](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] {
          database.query(kContentByPath, {target}, [&](const Row& row) {
            text = row.string(0);
            return false;
          });
          return true;
        },
        [] { return false; });
  });
  if (!read || (text && text->empty())) return std::nullopt;
  return text;
}

std::vector<FileRecord> MivoraStore::files(const std::vector<std::string>& fromSenders, int limit,
                                           const RecordFilter& admit) {
  const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
  std::vector<FileRecord> result;
  if (wanted == 0) return result;
  // After a failure the records kept so far stand.
  reading({}, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(kRecordsFromSenders, {}, [&](const Row& row) {
        FileRecord record = recordFrom(row);
        if (record.sender && senderMatches(*record.sender, fromSenders) &&
            (!admit || admit(record)))
          result.push_back(std::move(record));
        return result.size() < wanted;
      });
    });
  });
  return result;
}

std::int64_t MivoraStore::fileSizeBytes() {
  if (!location_) return 0;
  std::int64_t total = 0;
  for (const std::string& file : {location_->string(), location_->string() + "-wal"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error) total += static_cast<std::int64_t>(size);
  }
  return total;
}

std::vector<CodeHit> MivoraStore::codeMatches(std::string_view expression,
                                              const std::optional<std::string>& language,
                                              int limit) {
  std::string sql = kCodeMatchHead;
  Values values = {expression};
  if (language) {
    sql += " AND c.language = ?";
    values.emplace_back(*language);
  }
  sql += kCodeMatchTail;
  values.emplace_back(limit);
  std::vector<CodeHit> hits;
  // A rejected expression finds nothing, like a search without hits.
  reading({}, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(sql, values, [&](const Row& row) {
        hits.push_back(codeHitFrom(row, /*bodyColumn=*/11, /*rankColumn=*/10));
        return true;
      });
    });
  });
  return hits;
}

std::vector<CodeHit> MivoraStore::codeDefinitions(std::string_view named, int limit,
                                                  std::stop_token stop) {
  std::vector<CodeHit> hits;
  // After a failure the hits read so far stand.
  reading(stop, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(kCodeDefinitions, {named, limit}, [&](const Row& row) {
        hits.push_back(codeHitFrom(row, /*bodyColumn=*/10, /*rankColumn=*/std::nullopt));
        return true;
      });
    });
  });
  return hits;
}

std::int64_t MivoraStore::codeChunkCount() {
  return reading({}, [](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] { return database.scalarInt("SELECT COUNT(*) FROM code_chunks").value_or(0); },
        [] { return std::int64_t{0}; });
  });
}

}  // namespace mivora
