// Code look-ups of the file index: chunks matching a code expression, definitions of a symbol,
// and the number of chunks. Every query keeps the rows it read before a failure.
#include <string>

#include "core/store/MivoraStoreReading.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;
using Values = SQLiteDatabase::Values;

// Column weights of code_fts: symbol, imports, identifiers, body.
constexpr const char* kCodeMatchHead =
    "SELECT c.id, c.path, c.project_root, c.language, c.kind, c.symbol, c.signature, c.start_line, "
    "c.end_line, c.is_test,\n"
    "       bm25(code_fts, 8.0, 5.0, 3.0, 1.0), f.body\n"
    "FROM code_fts f JOIN code_chunks c ON c.id = f.rowid\n"
    "WHERE code_fts MATCH ?";
constexpr const char* kCodeMatchTail = "\nORDER BY bm25(code_fts, 8.0, 5.0, 3.0, 1.0) LIMIT ?";
constexpr const char* kCodeDefinitions =
    "SELECT c.id, c.path, c.project_root, c.language, c.kind, c.symbol, c.signature, c.start_line, "
    "c.end_line, c.is_test, f.body\n"
    "FROM code_chunks c JOIN code_fts f ON f.rowid = c.id\n"
    "WHERE c.symbol = ? COLLATE NOCASE ORDER BY c.is_test LIMIT ?";

// The columns shared by both code queries; `body` and `rank` sit at different columns.
CodeHit codeHitFrom(const Row& row, int bodyColumn, std::optional<int> rankColumn) {
  return CodeHit{
      .id = row.int64(0),
      .path = row.string(1).value_or(""),
      .projectRoot = row.string(2).value_or(""),
      .language = row.string(3).value_or(""),
      .kind = enumFromString<CodeChunk::Kind>(row.string(4).value_or(""))
                  .value_or(CodeChunk::Kind::block),
      .symbol = row.string(5),
      .signature = row.string(6),
      .startLine = static_cast<int>(row.int64(7)),
      .endLine = static_cast<int>(row.int64(8)),
      .isTest = row.int64(9) == 1,
      .rank = rankColumn ? row.real(*rankColumn) : 0.0,
      .body = row.string(bodyColumn).value_or(""),
  };
}

}  // namespace

std::vector<CodeHit> MivoraStore::codeMatches(std::string_view expression,
                                              const std::optional<std::string>& language,
                                              int limit) {
  std::string sql = kCodeMatchHead;
  Values values = {expression};
  if (language) {
    sql += " AND c.language = ?";
    values.emplace_back(*language);
  }
  sql += kCodeMatchTail;
  values.emplace_back(limit);
  std::vector<CodeHit> hits;
  // A rejected expression finds nothing, like a search without hits.
  reading({}, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(sql, values, [&](const Row& row) {
        hits.push_back(codeHitFrom(row, /*bodyColumn=*/11, /*rankColumn=*/10));
        return true;
      });
    });
  });
  return hits;
}

std::vector<CodeHit> MivoraStore::codeDefinitions(std::string_view named, int limit,
                                                  std::stop_token stop) {
  std::vector<CodeHit> hits;
  // After a failure the hits read so far stand.
  reading(stop, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(kCodeDefinitions, {named, limit}, [&](const Row& row) {
        hits.push_back(codeHitFrom(row, /*bodyColumn=*/10, /*rankColumn=*/std::nullopt));
        return true;
      });
    });
  });
  return hits;
}

std::int64_t MivoraStore::codeChunkCount() {
  return reading({}, [](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] { return database.scalarInt("SELECT COUNT(*) FROM code_chunks").value_or(0); },
        [] { return std::int64_t{0}; });
  });
}

}  // namespace mivora
