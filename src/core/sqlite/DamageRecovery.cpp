#include "core/sqlite/DamageRecovery.h"

#include <sqlite3.h>

#include <utility>

namespace mivora {
namespace {

constexpr int kPrimaryCodeMask = 0xff;

}  // namespace

bool DamageRecovery::isDamage(int resultCode) {
  const int primary = resultCode & kPrimaryCodeMask;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DamageRecovery::takeFreshStart() { return !std::exchange(freshStartTaken_, true); }

}  // namespace mivora
