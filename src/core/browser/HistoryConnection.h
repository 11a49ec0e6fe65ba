#pragma once

#include <memory>

#include "core/browser/BrowserProfile.h"
#include "core/browser/HistoryReadLimits.h"
#include "core/browser/HistorySnapshot.h"
#include "core/sqlite/SQLiteDatabase.h"

namespace mivora::BrowserHistory {

// A read-only connection to one profile's history, which a running browser may hold locked:
// it waits at most 30 ms for a lock. One read on one thread.
class HistoryConnection {
 public:
  static constexpr int kBusyTimeoutMs = 30;

  // The first attempt opens the file as it is. The `retry` reads past the owner's lock: a
  // Firefox history whose log is newer than the file is read from a private copy of both, so
  // the last minutes' visits are found; any other is opened immutable. Nothing when the file
  // cannot be opened (missing, not a file, no permission).
  static std::unique_ptr<HistoryConnection> open(const BrowserProfile& profile, bool retry,
                                                 const HistoryReadLimits& limits);

  SQLiteDatabase& database() { return *database_; }

 private:
  HistoryConnection() = default;

  std::unique_ptr<HistorySnapshot> snapshot_;  // outlives the connection reading it
  std::unique_ptr<SQLiteDatabase> database_;
};

}  // namespace mivora::BrowserHistory
