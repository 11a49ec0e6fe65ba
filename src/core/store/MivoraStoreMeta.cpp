// Values the file index keeps about its own contents in the `meta` table.
#include <algorithm>
#include <array>

#include "core/store/MivoraStore.h"

namespace mivora {
namespace {

// Written only by the store itself.
constexpr std::array<std::string_view, 2> kStoreKeys = {"schema", "generation"};

}  // namespace

std::optional<std::string> MivoraStore::metaValue(std::string_view key) {
  if (std::ranges::find(kStoreKeys, key) != kStoreKeys.end()) return std::nullopt;
  const Operation operation(*this);
  std::optional<std::string> value;
  try {
    database_->query("SELECT value FROM meta WHERE key = ?", {key},
                     [&value](const SQLiteDatabase::Row& row) {
                       value = row.string(0);
                       return false;
                     });
  } catch (const SQLiteDatabase::Failure&) {
    return std::nullopt;
  }
  return value;
}

bool MivoraStore::setMetaValue(std::string_view key, std::string_view value) {
  if (std::ranges::find(kStoreKeys, key) != kStoreKeys.end()) return false;
  const Operation operation(*this);
  try {
    database_->run("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)", {key, value});
    return true;
  } catch (const SQLiteDatabase::Failure&) {
    return false;
  }
}

}  // namespace mivora
