#include "core/diagnostics/SearchHistoryExport.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/model/MivoraDataStore.h"
#include "core/runtime/MainLoop.h"
#include "platform/AtomicFile.h"
#include "platform/FileRevealer.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"

namespace mivora::SearchHistoryExport {

namespace {

std::string formatted(Date date, const char* pattern, bool utc) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm parts{};
  if (utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
  return std::string(text, length);
}

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string line(const SearchHistory& search) {
  // nlohmann's objects keep their keys sorted, write compactly and leave "/" as it is.
  nlohmann::json row = nlohmann::json::object();
  row["q"] = search.query;
  row["at"] = formatted(search.timestamp, "%Y-%m-%dT%H:%M:%SZ", /*utc=*/true);
  if (search.selectedCandidateId) row["picked"] = *search.selectedCandidateId;
  if (search.candidateType) row["type"] = *search.candidateType;
  if (search.selectedRank) row["rank"] = *search.selectedRank;
  if (search.topCandidateId) row["top"] = *search.topCandidateId;
  return row.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

std::string jsonLines(const std::vector<SearchHistory>& newestFirst) {
  std::string bytes;
  for (const SearchHistory& search : newestFirst) {
    if (search.query.empty()) continue;
    bytes += line(search);
    bytes += '\n';
  }
  return bytes;
}

std::string jsonLines(MivoraDataStore& store) { return jsonLines(store.fetchSearchHistory(kMaxRows)); }

std::string fileName(Date now) {
  return "mivora-search-history-" + formatted(now, "%Y-%m-%d-%H%M", /*utc=*/false) + ".jsonl";
}

std::filesystem::path destinationFolder() {
  for (const UserFolder& folder : userFolders()) {
    if (folder.title == "Downloads" && isFolder(folder.path)) return folder.path;
  }
  return paths::home();
}

std::optional<std::filesystem::path> writeAndReveal(std::string_view bytes,
                                                    FileRevealer& revealer, Date now) {
  const std::filesystem::path file = destinationFolder() / fileName(now);
  if (AtomicFile::write(file, bytes, 0600) != AtomicFile::Error::none) return std::nullopt;
  revealer.reveal(file);
  return file;
}

void exportToDownloads(const ExportServices& services, Date now,
                       std::function<void(std::optional<std::filesystem::path>)> done) {
  services.runInBackground([services, now, done = std::move(done)]() mutable {
    auto bytes = std::make_shared<const std::string>(jsonLines(*services.store));
    services.mainLoop->post([revealer = services.revealer, bytes, now, done = std::move(done)] {
      const auto file = writeAndReveal(*bytes, *revealer, now);
      if (done) done(file);
    });
  });
}

}  // namespace mivora::SearchHistoryExport
