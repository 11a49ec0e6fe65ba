#include "core/store/FailureAnswer.h"

#include <sqlite3.h>

#include <string>

#include "core/runtime/FailureReport.h"
#include "core/sqlite/FullDisk.h"

namespace mivora {
namespace {

constexpr int kPrimaryCodeMask = 0xff;

}  // namespace

void noteStatementFailure(std::string_view store, const SQLiteDatabase::Failure& failure) {
  if ((failure.code & kPrimaryCodeMask) == SQLITE_INTERRUPT) return;
  if (FullDisk::tell(store, failure.code)) return;
  // The code only: SQLite's message may quote the statement.
  FailureReport::shared().note(store,
                               "statement failed (SQLite code " + std::to_string(failure.code) + ")");
}

}  // namespace mivora
