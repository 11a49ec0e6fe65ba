// The read side and the housekeeping of the activity timeline: segments, frames, tabs and
// documents by time and words, deletion by age or application, the privacy wipe.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/runtime/Text.h"
#include "core/store/ActivityStore.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;
using Values = SQLiteDatabase::Values;

// Words this long are matched as prefixes of the indexed words; shorter ones only whole.
constexpr std::size_t kMinPrefixCharacters = 3;

// A LIKE pattern's text taken literally (with "ESCAPE '\'"): "_" and "%" are common enough in
// hosts, app names and bundle ids that a wildcard reading would match the wrong rows.
std::string likeLiteral(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string whereClause(const std::vector<std::string>& conditions) {
  return conditions.empty() ? "" : "WHERE " + text::joined(conditions, " AND ");
}

void addInterval(Values& values, const DateInterval& interval) {
  values.emplace_back(secondsSince1970(interval.start));
  values.emplace_back(secondsSince1970(interval.end));
}

Date timeAt(const Row& row, int column) {
  return row.isNull(column) ? kDistantPast : dateFromSecondsSince1970(row.real(column));
}

// Runs the query and collects its records; a failure keeps what was read before it.
template <class Record, class Make>
std::vector<Record> collected(SQLiteDatabase& database, std::string_view sql, const Values& values,
                              Make make) {
  std::vector<Record> records;
  // After a failure readers answer what they have; callers treat a failed read as no match.
  answerFailure(ActivityStore::kReportName, [&] {
    database.query(sql, values, [&](const Row& row) {
      records.push_back(make(row));
      return true;
    });
  });
  return records;
}

}  // namespace

std::string ActivityStore::expression(const std::vector<std::string>& words, bool any) {
  std::vector<std::string> phrases;
  for (const std::string& word : words) {
    std::string unquoted = word;
    std::erase(unquoted, '"');
    if (unquoted.empty()) continue;
    const bool prefix = text::graphemeCount(unquoted) >= kMinPrefixCharacters;
    phrases.push_back('"' + unquoted + '"' + (prefix ? "*" : ""));
  }
  return text::joined(phrases, any ? " OR " : " AND ");
}

std::vector<ActivitySegment> ActivityStore::segments(const std::optional<DateInterval>& interval,
                                                     const std::vector<std::string>& words,
                                                     int limit) {
  const Operation operation(*this);
  std::string join;
  std::vector<std::string> conditions;
  Values values;
  if (!words.empty()) {
    join = "JOIN segments_fts ON segments_fts.rowid = s.id";
    conditions.push_back("segments_fts MATCH ?");
    values.emplace_back(expression(words, /*any=*/false));
  }
  if (interval) {
    conditions.push_back("s.end >= ? AND s.start <= ?");
    addInterval(values, *interval);
  }
  values.emplace_back(limit);
  const std::string sql =
      "SELECT s.id, s.start, s.end, s.app, s.project_root, s.host, s.title, s.frames, s.summary "
      "FROM segments s " +
      join + "\n" + whereClause(conditions) + " ORDER BY s.end DESC LIMIT ?";
  return collected<ActivitySegment>(*database_, sql, values, [](const Row& row) {
    return ActivitySegment{.id = row.int64(0),
                           .start = timeAt(row, 1),
                           .end = timeAt(row, 2),
                           .app = row.string(3).value_or(""),
                           .projectRoot = row.string(4),
                           .host = row.string(5),
                           .title = row.string(6),
                           .frames = row.int64(7),
                           .summary = row.string(8).value_or("")};
  });
}

std::vector<ActivityFrame> ActivityStore::frames(const std::optional<DateInterval>& interval,
                                                 const std::vector<std::string>& words,
                                                 bool matchingAny,
                                                 const std::vector<std::string>& hosts, int limit) {
  const Operation operation(*this);
  std::vector<std::string> conditions;
  Values values;
  if (!words.empty()) {
    conditions.push_back("frames_fts MATCH ?");
    values.emplace_back(expression(words, matchingAny));
  }
  if (interval) {
    conditions.push_back("fr.time BETWEEN ? AND ?");
    addInterval(values, *interval);
  }
  if (!hosts.empty()) {
    // The host itself or a subdomain of it: "example.com" takes "a.example.com", not
    // "badexample.com".
    std::vector<std::string> alternatives;
    for (const std::string& host : hosts) {
      alternatives.push_back("fr.host = ? OR fr.host LIKE ? ESCAPE '\\'");
      values.emplace_back(host);
      values.emplace_back("%." + likeLiteral(host));
    }
    conditions.push_back("(" + text::joined(alternatives, " OR ") + ")");
  }
  values.emplace_back(limit);
  // Without words the planner would scan every full-text row and sort them; walking the
  // time index newest first lets the limit end the scan early.
  const std::string join = words.empty() ? "CROSS JOIN" : "JOIN";
  const std::string sql =
      "SELECT fr.id, fr.time, fr.app, fr.bundle_id, fr.title, fr.url, fr.document_path, "
      "fr.project_root, fr.segment_id, frames_fts.text\n"
      "FROM frames fr " +
      join + " frames_fts ON frames_fts.rowid = fr.id " + whereClause(conditions) +
      " ORDER BY fr.time DESC LIMIT ?";
  return collected<ActivityFrame>(*database_, sql, values, [](const Row& row) {
    return ActivityFrame{.id = row.int64(0),
                         .time = timeAt(row, 1),
                         .app = row.string(2).value_or(""),
                         .bundleID = row.string(3),
                         .title = row.string(4),
                         .url = row.string(5),
                         .documentPath = row.string(6),
                         .projectRoot = row.string(7),
                         .text = row.string(9).value_or(""),
                         .segmentID = row.int64(8)};
  });
}

// Read newest first without a SQL limit: rows of a URL already taken are skipped, and
// reading stops once `limit` records are in.
std::vector<TabRecord> ActivityStore::tabs(const std::vector<DateInterval>& during,
                                           const std::vector<std::string>& words, int limit) {
  if (during.empty() || limit <= 0) return {};
  const Operation operation(*this);
  std::vector<std::string> spans;
  Values values;
  for (const DateInterval& interval : during) {
    spans.push_back("t.time BETWEEN ? AND ?");
    addInterval(values, interval);
  }
  std::vector<std::string> conditions = {"(" + text::joined(spans, " OR ") + ")"};
  std::string join;
  if (!words.empty()) {
    join = "JOIN tabs_fts ON tabs_fts.rowid = t.id";
    conditions.push_back("tabs_fts MATCH ?");
    values.emplace_back(expression(words, /*any=*/false));
  }
  const std::string sql = "SELECT t.time, t.browser, t.title, t.url, t.active FROM tabs t " + join +
                          " WHERE " + text::joined(conditions, " AND ") + " ORDER BY t.time DESC";
  std::vector<TabRecord> records;
  std::unordered_set<std::string> seenURLs;
  answerFailure(kReportName, [&] {
    database_->query(sql, values, [&](const Row& row) {
      std::string url = row.string(3).value_or("");
      if (seenURLs.insert(url).second) {
        records.push_back(TabRecord{.time = timeAt(row, 0),
                                    .browser = row.string(1).value_or(""),
                                    .title = row.string(2).value_or(""),
                                    .url = std::move(url),
                                    .isActive = row.int64(4) == 1});
      }
      return static_cast<int>(records.size()) < limit;
    });
  });
  return records;
}

std::vector<ActivityFrame> ActivityStore::recentDocuments(const std::optional<std::string>& app,
                                                          int limit) {
  const Operation operation(*this);
  std::string condition = "document_path IS NOT NULL";
  Values values;
  if (app) {
    condition += " AND app LIKE ? ESCAPE '\\'";
    values.emplace_back("%" + likeLiteral(*app) + "%");
  }
  values.emplace_back(limit);
  const std::string sql =
      "SELECT time, app, title, document_path, project_root FROM frames WHERE " + condition +
      " ORDER BY time DESC LIMIT ?";
  return collected<ActivityFrame>(*database_, sql, values, [](const Row& row) {
    return ActivityFrame{.time = timeAt(row, 0),
                         .app = row.string(1).value_or(""),
                         .title = row.string(2),
                         .documentPath = row.string(3),
                         .projectRoot = row.string(4)};
  });
}

void ActivityStore::purge(Date olderThan) {
  const Operation operation(*this);
  // A failure rolls back; nothing is deleted.
  answerFailure(kReportName, [&] { deleteOlderThan(secondsSince1970(olderThan)); });
}

void ActivityStore::removeApps(const std::vector<std::string>& fragments) {
  const Operation operation(*this);
  // A failure rolls back; nothing is deleted.
  answerFailure(kReportName, [&] {
    database_->transaction([&] {
      for (const std::string& fragment : fragments) {
        if (fragment.empty()) continue;
        const std::string pattern = "%" + likeLiteral(text::lowercased(fragment)) + "%";
        for (const char* table : {"frames", "segments"}) {
          database_->run(std::string("DELETE FROM ") + table +
                             " WHERE lower(app) LIKE ?1 ESCAPE '\\' OR "
                             "lower(coalesce(bundle_id, '')) LIKE ?1 ESCAPE '\\'",
                         {pattern});
        }
      }
    });
  });
}

// FTS5 deletes only add delete markers and leave the words in older index segments, so the
// indexes are rebuilt from their (now empty) content; secure_delete has zeroed the freed
// pages, and the truncating checkpoint empties the log that still holds the old pages.
bool ActivityStore::clear() {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        database_->execute(
            "DELETE FROM frames; DELETE FROM frames_fts; DELETE FROM segments; DELETE FROM "
            "segments_fts; DELETE FROM tabs; DELETE FROM tabs_fts;");
        database_->execute(
            "INSERT INTO frames_fts(frames_fts) VALUES('rebuild');"
            "INSERT INTO segments_fts(segments_fts) VALUES('rebuild');"
            "INSERT INTO tabs_fts(tabs_fts) VALUES('rebuild');");
        // The first column is 1 when another connection kept the log from being emptied.
        const auto busy = database_->scalarInt("PRAGMA wal_checkpoint(TRUNCATE)");
        return busy.value_or(0) == 0;
      },
      // A damaged file is deleted whole, which wipes it as well.
      [&] { return startAfreshIfDamaged(); });
}

// The frames stay with their app, title, place and document; only their text goes, and the
// full-text index is built again so no word of it stays searchable.
bool ActivityStore::forgetScreenText() {
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        database_->execute(
            "UPDATE frames_fts SET text = '' WHERE text <> '';"
            "INSERT INTO frames_fts(frames_fts) VALUES('rebuild');");
        const auto busy = database_->scalarInt("PRAGMA wal_checkpoint(TRUNCATE)");
        return busy.value_or(0) == 0;
      },
      [&] { return startAfreshIfDamaged(); });
}

std::int64_t ActivityStore::frameCount() {
  const Operation operation(*this);
  return answerFailure(
      kReportName, [&] { return database_->scalarInt("SELECT COUNT(*) FROM frames").value_or(0); },
      [] { return std::int64_t{0}; });
}

}  // namespace mivora
