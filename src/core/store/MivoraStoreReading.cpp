// The helpers the read side of the file index shares.
#include "core/store/MivoraStoreReading.h"

namespace mivora::store_reading {

using Row = SQLiteDatabase::Row;

namespace {

std::optional<Date> optionalDate(const Row& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return dateFromSecondsSince1970(row.real(column));
}

}  // namespace

FileRecord recordFrom(const Row& row) {
  return FileRecord{
      .path = row.string(1).value_or(""),
      .name = row.string(2).value_or(""),
      .isDirectory = row.int64(3) == 1,
      .modified = optionalDate(row, 4),
      .created = optionalDate(row, 5),
      .added = optionalDate(row, 6),
      .projectRoot = row.string(7).value_or(""),
      .originApp = row.string(8),
      .sourceURL = row.string(9),
      .domain = row.string(10),
      .sender = row.string(11),
      .service = row.string(12),
      .projectDescription = row.string(13),
  };
}

std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

}  // namespace mivora::store_reading
