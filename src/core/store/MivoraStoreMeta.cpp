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
  return answerFailure(
      kReportName,
      [&] {
        std::optional<std::string> value;
        database_->query("SELECT value FROM meta WHERE key = ?", {key},
                         [&value](const SQLiteDatabase::Row& row) {
                           value = row.string(0);
                           return false;
                         });
        return value;
      },
      [] { return std::optional<std::string>(); });
}

bool MivoraStore::setMetaValue(std::string_view key, std::string_view value) {
  if (std::ranges::find(kStoreKeys, key) != kStoreKeys.end()) return false;
  const Operation operation(*this);
  return answerFailure(
      kReportName,
      [&] {
        database_->run("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)", {key, value});
        return true;
      },
      [] { return false; });
}

}  // namespace mivora
