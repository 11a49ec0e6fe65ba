#include "core/browser/HistorySearch.h"

#include <algorithm>
#include <chrono>

#include "core/browser/BrowserHistory.h"
#include "core/browser/BrowserProfiles.h"
#include "core/browser/HistoryConnection.h"
#include "core/browser/HistorySchema.h"
#include "core/runtime/Text.h"

namespace mivora::BrowserHistory {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMaxTerms = 8;
constexpr std::size_t kMaxTermCharacters = 64;
constexpr std::size_t kMaxTitleCharacters = 256;
constexpr int kValueLengthLimit = 65536;
// Never writes, maps no memory, keeps temporary data in memory, and caches at most 2 MiB of
// pages: each read opens a cold connection, and a smaller cache re-reads the pages table from
// the file for nearly every visit joined.
constexpr const char* kReadOnlySettings =
    "PRAGMA query_only=ON; PRAGMA cache_size=-2048; PRAGMA mmap_size=0; PRAGMA temp_store=MEMORY;";

constexpr std::string_view kUnavailable = " history unavailable; check access in Settings";
constexpr std::string_view kBusy = " history is busy";
constexpr std::string_view kFormatUnavailable = " history format unavailable";
constexpr std::string_view kIncomplete = " results incomplete; history is busy or query timed out";
constexpr std::string_view kRowLimitReached = " reached the 200-visit limit; narrow the date";

bool isCancelled(const CancelTest& cancelled) { return cancelled && cancelled(); }

// Non-empty terms, at most eight, each cut to 64 characters and lower-cased.
std::vector<std::string> preparedTerms(const std::vector<std::string>& terms) {
  std::vector<std::string> prepared;
  for (const std::string& term : terms) {
    if (term.empty()) continue;
    if (prepared.size() == kMaxTerms) break;
    prepared.push_back(text::lowercased(text::graphemePrefix(term, kMaxTermCharacters)));
  }
  return prepared;
}

// Every term is a bound parameter, matched with instr(), so quotes, "%" and "_" in it are
// plain characters.
std::string visitsStatement(const HistorySchema& schema, std::size_t termCount) {
  const std::string title = "substr(" + std::string(schema.titleColumn) + ",1," +
                            std::to_string(kMaxTitleCharacters) + ")";
  const std::string time(schema.timeColumn);
  std::string sql = "SELECT " + title + ", substr(u.url,1,4097), " + time +
                    " FROM " + std::string(schema.joinedTables) + " WHERE " + time + ">=? AND " +
                    time + "<?";
  for (std::size_t i = 0; i < termCount; ++i) {
    sql += " AND (instr(lower(" + title + "), ?) > 0 OR " +
           "instr(lower(substr(u.url,1,4096)), ?) > 0)";
  }
  return sql + " ORDER BY " + time + " DESC LIMIT " + std::to_string(kRowLimit);
}

SQLiteDatabase::Values visitsParameters(const HistorySchema& schema, DateInterval range,
                                        const std::vector<std::string>& terms) {
  SQLiteDatabase::Values values = {schema.storedTime(range.start), schema.storedTime(range.end)};
  for (const std::string& term : terms) {
    values.emplace_back(term);
    values.emplace_back(term);
  }
  return values;
}

std::optional<BrowserVisit> visitOfRow(const SQLiteDatabase::Row& row,
                                       const BrowserProfile& profile,
                                       const HistorySchema& schema) {
  std::string url = row.text(1);
  if (!safeURL(url)) return std::nullopt;  // also refuses more than 4096 bytes
  return BrowserVisit{row.text(0), std::move(url), schema.date(row.int64(2)), profile.name,
                      profile.profileName};
}

// One profile's visits, newest first, with its notices; the terms already prepared.
BrowserHistoryResult readPrepared(const BrowserProfile& profile, DateInterval range,
                                 const std::vector<std::string>& terms, bool retry,
                                 const CancelTest& cancelled, const HistoryReadLimits& limits) {
  BrowserHistoryResult result;
  const auto connection = HistoryConnection::open(profile, retry, limits);
  if (!connection) {
    result.notices.push_back(profile.name + std::string(kUnavailable));
    return result;
  }
  SQLiteDatabase& database = connection->database();
  database.limitValueLength(kValueLengthLimit);
  try {
    database.execute(kReadOnlySettings);
  } catch (const SQLiteDatabase::Failure&) {
    // A setting the connection refuses leaves it read-only all the same.
  }
  const auto deadline = SteadyClock::now() + limits.readBudget;
  const SQLiteDatabase::Interruption budget(database, [&cancelled, deadline] {
    return isCancelled(cancelled) || SteadyClock::now() > deadline;
  });

  const HistorySchema& schema = HistorySchema::of(profile.format);
  std::optional<SQLiteDatabase::Statement> statement;
  try {
    statement.emplace(database.prepare(visitsStatement(schema, terms.size())));
  } catch (const SQLiteDatabase::Failure& failure) {
    const bool busy = failure.code == SQLiteDatabase::kBusy || failure.code == SQLiteDatabase::kLocked;
    result.notices.push_back(profile.name + std::string(busy ? kBusy : kFormatUnavailable));
    return result;
  }

  bool finished = false;
  try {
    statement->bindValues(visitsParameters(schema, range, terms));
    while (!isCancelled(cancelled)) {
      if (!statement->step()) {
        finished = true;
        break;
      }
      if (auto visit = visitOfRow(*statement, profile, schema)) {
        result.visits.push_back(std::move(*visit));
      }
    }
  } catch (const SQLiteDatabase::Failure&) {
    // A lock that outlasted the busy time-out, an error or the budget: what was read stays.
  }
  if (!finished && !isCancelled(cancelled)) {
    result.notices.push_back(profile.name + std::string(kIncomplete));
  }
  if (result.visits.size() == kRowLimit) {
    result.notices.push_back(profile.name + std::string(kRowLimitReached));
  }
  return result;
}

bool mentionsBusy(const std::vector<std::string>& notices) {
  return std::ranges::any_of(notices, [](const std::string& notice) {
    return notice.find("busy") != std::string::npos;
  });
}

// Reads past the browser's lock once when the plain read found nothing because of it.
BrowserHistoryResult readWithRetry(const BrowserProfile& profile, DateInterval range,
                                   const std::vector<std::string>& terms,
                                   const CancelTest& cancelled, const HistoryReadLimits& limits) {
  BrowserHistoryResult result =
      readPrepared(profile, range, terms, /*retry=*/false, cancelled, limits);
  if (result.visits.empty() && mentionsBusy(result.notices)) {
    result = readPrepared(profile, range, terms, /*retry=*/true, cancelled, limits);
  }
  return result;
}

void keepNewest(std::vector<BrowserVisit>& visits) {
  std::ranges::stable_sort(visits, std::greater<>(), &BrowserVisit::date);
  if (visits.size() > kRowLimit) visits.resize(kRowLimit);
}

std::vector<std::string> distinctSorted(std::vector<std::string> notices) {
  std::ranges::sort(notices);
  notices.erase(std::unique(notices.begin(), notices.end()), notices.end());
  return notices;
}

bool isExcluded(const BrowserProfile& profile, const IndexPolicy& policy) {
  return policy.excludesAnyFormOf(profile.database.string());
}

}  // namespace

BrowserHistoryResult readProfile(const BrowserProfile& profile, DateInterval range,
                                 const std::vector<std::string>& terms, bool retry,
                                 const CancelTest& cancelled, const HistoryReadLimits& limits) {
  return readPrepared(profile, range, preparedTerms(terms), retry, cancelled, limits);
}

BrowserHistoryResult search(const std::vector<BrowserProfile>& profiles, DateInterval range,
                            const std::vector<std::string>& terms, const IndexPolicy& policy,
                            const CancelTest& cancelled, const HistoryReadLimits& limits) {
  const std::vector<std::string> prepared = preparedTerms(terms);
  if (range.end - range.start > kLongestTermlessRange && prepared.empty()) {
    return {{}, {std::string(kNarrowToSevenDaysNotice)}};
  }
  BrowserHistoryResult result;
  std::vector<std::string> profileNotices;
  const auto deadline = SteadyClock::now() + limits.searchBudget;
  const std::size_t count = std::min(profiles.size(), kProfileLimit);
  for (std::size_t i = 0; i < count; ++i) {
    if (isCancelled(cancelled)) break;
    if (SteadyClock::now() > deadline) {
      result.notices = {std::string(kSearchTimeLimitNotice)};
      break;
    }
    if (isExcluded(profiles[i], policy)) continue;
    BrowserHistoryResult read = readWithRetry(profiles[i], range, prepared, cancelled, limits);
    result.visits.insert(result.visits.end(), read.visits.begin(), read.visits.end());
    keepNewest(result.visits);
    profileNotices.insert(profileNotices.end(), read.notices.begin(), read.notices.end());
  }
  if (result.visits.empty()) {
    for (std::string& notice : distinctSorted(std::move(profileNotices))) {
      if (std::ranges::find(result.notices, notice) == result.notices.end()) {
        result.notices.push_back(std::move(notice));
      }
    }
  }
  if (profiles.empty()) result.notices.emplace_back(kNoProfilesNotice);
  return result;
}

}  // namespace mivora::BrowserHistory
