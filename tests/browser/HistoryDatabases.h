#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "core/sqlite/SQLiteDatabase.h"

// History databases made with the tables the browsers themselves create, for tests and
// benchmarks.
namespace mivora::testenv {

// Chromium's History: pages in "urls", visits in "visits", times in microseconds since 1601.
inline constexpr const char* kChromiumHistorySchema = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,external_referrer_url TEXT,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL,incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL,opener_visit INTEGER,originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit INTEGER,originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,visited_link_id INTEGER DEFAULT 0 NOT NULL,app_id TEXT);
CREATE INDEX visits_url_index ON visits (url);
CREATE INDEX visits_from_index ON visits (from_visit);
CREATE INDEX visits_time_index ON visits (visit_time);
CREATE INDEX urls_url_index ON urls (url);
INSERT INTO meta(key, value) VALUES('version', '69'), ('last_compatible_version', '16');
)sql";

// Firefox's places.sqlite: pages in "moz_places", visits in "moz_historyvisits", times in
// microseconds since 1970.
inline constexpr const char* kFirefoxPlacesSchema = R"sql(
CREATE TABLE moz_origins ( id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host) );
CREATE TABLE moz_places (   id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits (  id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_visitcount ON moz_places (visit_count);
CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
PRAGMA user_version = 77;
)sql";

// Microseconds from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t kChromiumEpochOffsetMicroseconds = 11644473600LL * 1'000'000;

inline std::int64_t microsecondsSince1970(Date date) {
  return std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
}

// One page visited once (or `visitCount` times as the browser counts, one visit row).
struct FixtureVisit {
  std::optional<std::string> url;
  std::optional<std::string> title;
  Date date;
  std::int64_t visitCount = 1;
};

// Writes Chromium's or Firefox's history rows into an open database holding its schema.
class HistoryWriter {
 public:
  enum class Kind { chromium, firefox };

  HistoryWriter(SQLiteDatabase& database, Kind kind) : database_(database), kind_(kind) {}

  static void create(SQLiteDatabase& database, Kind kind) {
    database.execute(kind == Kind::chromium ? kChromiumHistorySchema : kFirefoxPlacesSchema);
  }

  // The page and one visit to it, at a stored time of `storedTime` in the format's own count.
  void addStored(const std::optional<std::string>& url, const std::optional<std::string>& title,
                 std::int64_t storedTime, std::int64_t visitCount = 1) {
    const std::int64_t page = addPage(url, title, storedTime, visitCount);
    addVisitStored(page, storedTime);
  }

  void add(const FixtureVisit& visit) {
    addStored(visit.url, visit.title, storedTime(visit.date), visit.visitCount);
  }

  std::int64_t addPage(const std::optional<std::string>& url,
                       const std::optional<std::string>& title, std::int64_t storedTime,
                       std::int64_t visitCount) {
    if (kind_ == Kind::chromium) {
      database_.run(
          "INSERT INTO urls(url, title, visit_count, typed_count, last_visit_time, hidden) "
          "VALUES(?, ?, ?, 0, ?, 0)",
          {url, title, visitCount, storedTime});
    } else {
      database_.run(
          "INSERT INTO moz_places(url, title, rev_host, visit_count, last_visit_date, guid) "
          "VALUES(?, ?, '', ?, ?, ?)",
          {url, title, visitCount, storedTime, "g" + std::to_string(++guid_)});
    }
    return database_.lastInsertRowID();
  }

  void addVisitStored(std::int64_t page, std::int64_t storedTime) {
    if (kind_ == Kind::chromium) {
      database_.run("INSERT INTO visits(url, visit_time, transition) VALUES(?, ?, 805306368)",
                    {page, storedTime});
    } else {
      database_.run(
          "INSERT INTO moz_historyvisits(from_visit, place_id, visit_date, visit_type, session) "
          "VALUES(0, ?, ?, 1, 0)",
          {page, storedTime});
    }
  }

  std::int64_t storedTime(Date date) const {
    const std::int64_t micros = microsecondsSince1970(date);
    return kind_ == Kind::chromium ? micros + kChromiumEpochOffsetMicroseconds : micros;
  }

 private:
  SQLiteDatabase& database_;
  Kind kind_;
  std::int64_t guid_ = 0;
};

// A history file at `file` (its folder made) holding the visits.
inline void writeHistory(const std::filesystem::path& file, HistoryWriter::Kind kind,
                         const std::vector<FixtureVisit>& visits) {
  std::filesystem::create_directories(file.parent_path());
  SQLiteDatabase database(file.string());
  HistoryWriter::create(database, kind);
  HistoryWriter writer(database, kind);
  database.transaction([&] {
    for (const FixtureVisit& visit : visits) writer.add(visit);
  });
}

}  // namespace mivora::testenv
