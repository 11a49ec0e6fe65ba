// Records of the file index by id, by path, their stored text, files from senders, and the size
// of the index on disk. Every query keeps the rows it read before a failure.
#include <algorithm>
#include <string>
#include <utility>

#include "core/model/mail/MailSenderMatch.h"
#include "core/store/MivoraStoreReading.h"

namespace mivora {
namespace {

using Row = SQLiteDatabase::Row;
using Values = SQLiteDatabase::Values;
using store_reading::kRecordColumns;
using store_reading::placeholders;
using store_reading::recordFrom;

const std::string kRecordByPath =
    std::string("SELECT ") + kRecordColumns + " FROM files WHERE path = ?";
const std::string kRecordsFromSenders = std::string("SELECT ") + kRecordColumns +
                                        " FROM files WHERE sender IS NOT NULL ORDER BY mtime DESC";
constexpr const char* kContentByPath =
    "SELECT f.content FROM files_fts f JOIN files ON files.id = f.rowid WHERE files.path = ?";

}  // namespace

std::unordered_map<std::int64_t, FileRecord> MivoraStore::records(
    const std::vector<std::int64_t>& ids, std::stop_token stop) {
  std::unordered_map<std::int64_t, FileRecord> result;
  reading(stop, [&](SQLiteDatabase& database) {
    for (std::size_t start = 0; start < ids.size(); start += kIdBatchSize) {
      const std::size_t count = std::min(kIdBatchSize, ids.size() - start);
      const std::string sql = std::string("SELECT ") + kRecordColumns +
                              " FROM files WHERE id IN (" + placeholders(count) + ")";
      const Values values(ids.begin() + static_cast<std::ptrdiff_t>(start),
                          ids.begin() + static_cast<std::ptrdiff_t>(start + count));
      std::vector<std::pair<std::int64_t, FileRecord>> batch;
      const bool read = answerFailure(
          kReportName,
          [&] {
            database.query(sql, values, [&](const Row& row) {
              batch.emplace_back(row.int64(0), recordFrom(row));
              return true;
            });
            return true;
          },
          [] { return false; });
      if (!read) continue;  // a failing batch adds nothing; the others still count
      for (auto& [id, record] : batch) result.insert_or_assign(id, std::move(record));
    }
  });
  return result;
}

std::optional<FileRecord> MivoraStore::record(std::string_view path, std::stop_token stop) {
  const std::string target = canonical(path);
  return reading(stop, [&](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] {
          std::optional<FileRecord> found;
          database.query(kRecordByPath, {target}, [&](const Row& row) {
            found = recordFrom(row);
            return false;
          });
          return found;
        },
        [] { return std::optional<FileRecord>(); });
  });
}

std::optional<std::string> MivoraStore::content(std::string_view path) {
  const std::string target = canonical(path);
  std::optional<std::string> text;
  const bool read = reading({}, [&](SQLiteDatabase& database) {
    return answerFailure(
        kReportName,
        [&] {
          database.query(kContentByPath, {target}, [&](const Row& row) {
            text = row.string(0);
            return false;
          });
          return true;
        },
        [] { return false; });
  });
  if (!read || (text && text->empty())) return std::nullopt;
  return text;
}

std::vector<FileRecord> MivoraStore::files(const std::vector<std::string>& fromSenders, int limit,
                                           const RecordFilter& admit) {
  const auto wanted = static_cast<std::size_t>(std::max(limit, 0));
  std::vector<FileRecord> result;
  if (wanted == 0) return result;
  // After a failure the records kept so far stand.
  reading({}, [&](SQLiteDatabase& database) {
    answerFailure(kReportName, [&] {
      database.query(kRecordsFromSenders, {}, [&](const Row& row) {
        FileRecord record = recordFrom(row);
        if (record.sender && senderMatches(*record.sender, fromSenders) &&
            (!admit || admit(record)))
          result.push_back(std::move(record));
        return result.size() < wanted;
      });
    });
  });
  return result;
}

std::int64_t MivoraStore::fileSizeBytes() {
  if (!location_) return 0;
  std::int64_t total = 0;
  for (const std::string& file : {location_->string(), location_->string() + "-wal"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error) total += static_cast<std::int64_t>(size);
  }
  return total;
}

}  // namespace mivora
