#include "core/browser/HistoryConnection.h"

namespace mivora::BrowserHistory {

std::unique_ptr<HistoryConnection> HistoryConnection::open(const BrowserProfile& profile,
                                                           bool retry,
                                                           const HistoryReadLimits& limits) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(profile.database, error)) return nullptr;
  std::unique_ptr<HistoryConnection> connection(new HistoryConnection());
  std::filesystem::path file = profile.database;
  bool immutable = retry;
  if (retry && profile.format == BrowserProfile::Format::firefox &&
      HistorySnapshot::hasNewerLog(file)) {
    connection->snapshot_ = HistorySnapshot::copyOf(file);
    if (connection->snapshot_) {
      file = connection->snapshot_->database();
      immutable = false;
    }
  }
  try {
    connection->database_ = SQLiteDatabase::openForeignReadOnly(file, immutable, kBusyTimeoutMs);
  } catch (const SQLiteDatabase::Failure&) {
    return nullptr;
  }
  if (limits.opened) limits.opened(file, immutable);
  return connection;
}

}  // namespace mivora::BrowserHistory
