#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mivora::testenv {

// Damages one table of a real SQLite file the way a bad sector would: the write-ahead log is
// first folded into the file through a connection of its own, then the table's root page is
// overwritten with garbage. The file header and every other page stay as they were, so the
// file still opens and passes a look at its schema; only statements that read the table fail,
// with SQLITE_CORRUPT. A connection left open sees the damage at its next statement.
inline void damageTable(const std::filesystem::path& file, const std::string& table) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto integer = [&](const std::string& sql, const std::string& parameter) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  };
  // The first column is 1 when an open reader kept the log from being folded in.
  const std::int64_t busy = integer("PRAGMA wal_checkpoint(TRUNCATE)", "");
  const std::int64_t rootPage =
      integer("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?", table);
  const std::int64_t pageSize = integer("PRAGMA page_size", "");
  ASSERT_EQ(sqlite3_close(database), SQLITE_OK);
  ASSERT_EQ(busy, 0) << file;
  ASSERT_GT(rootPage, 1) << table;
  ASSERT_GT(pageSize, 0);

  std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
  bytes.seekp((rootPage - 1) * pageSize);
  const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
  bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  ASSERT_TRUE(bytes.good()) << file;
}

// Whether the text occurs in the bytes of the file (false when there is no such file).
inline bool fileHolds(const std::filesystem::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes.find(text) != std::string::npos;
}

}  // namespace mivora::testenv
