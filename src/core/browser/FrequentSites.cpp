#include "core/browser/FrequentSites.h"

#include <algorithm>
#include <optional>

#include "core/browser/BrowserHistory.h"
#include "core/browser/BrowserProfiles.h"
#include "core/browser/HistoryConnection.h"
#include "core/browser/HistorySchema.h"

namespace mivora::BrowserHistory {
namespace {

struct PreparedRead {
  std::unique_ptr<HistoryConnection> connection;
  std::optional<SQLiteDatabase::Statement> statement;
};

// The statement ready to step, or nothing when the database cannot be opened or read.
std::unique_ptr<PreparedRead> prepare(const BrowserProfile& profile, bool retry,
                                      const std::string& sql, const HistoryReadLimits& limits) {
  auto read = std::make_unique<PreparedRead>();
  read->connection = HistoryConnection::open(profile, retry, limits);
  if (!read->connection) return nullptr;
  try {
    read->statement.emplace(read->connection->database().prepare(sql));
  } catch (const SQLiteDatabase::Failure&) {
    return nullptr;
  }
  return read;
}

void appendSites(const BrowserProfile& profile, std::size_t limit,
                 const HistoryReadLimits& limits, std::vector<FrequentSite>& sites) {
  const std::string sql = "SELECT url, title, visit_count FROM " +
                          std::string(HistorySchema::of(profile.format).pagesTable) +
                          " ORDER BY visit_count DESC LIMIT " + std::to_string(limit);
  auto read = prepare(profile, /*retry=*/false, sql, limits);
  if (!read) read = prepare(profile, /*retry=*/true, sql, limits);
  if (!read) return;
  try {
    while (read->statement->step()) {
      std::string url = read->statement->text(0);
      if (!safeURL(url)) continue;
      sites.push_back({std::move(url), read->statement->text(1), read->statement->int64(2)});
    }
  } catch (const SQLiteDatabase::Failure&) {
    // A failed step ends this profile's rows; those read so far stay.
  }
}

}  // namespace

std::vector<FrequentSite> frequentSites(const std::vector<BrowserProfile>& profiles,
                                        std::size_t limitPerProfile,
                                        const HistoryReadLimits& limits) {
  std::vector<FrequentSite> sites;
  const std::size_t count = std::min(profiles.size(), kProfileLimit);
  for (std::size_t i = 0; i < count; ++i) appendSites(profiles[i], limitPerProfile, limits, sites);
  std::ranges::stable_sort(sites, std::greater<>(), &FrequentSite::visits);
  return sites;
}

}  // namespace mivora::BrowserHistory
