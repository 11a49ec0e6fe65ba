#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchHistory.h"
#include "core/runtime/Date.h"

namespace mivora {

class FileRevealer;
class MainLoop;
class MivoraDataStore;

// The recorded searches, with the result chosen after each, as a JSON-lines file for offline
// evaluation of the ranking: one compact object per search, newest first, keys sorted ("at",
// "picked", "q", "rank", "top", "type"), absent values left out, "at" in UTC ending in "Z",
// slashes unescaped. Searches with an empty query are left out.
namespace SearchHistoryExport {

inline constexpr std::size_t kMaxRows = 20000;

// One search as its line, without the line feed.
std::string line(const SearchHistory& search);
// The file's bytes: each search's line and a line feed, in the order given; empty queries
// are skipped.
std::string jsonLines(const std::vector<SearchHistory>& newestFirst);
// The newest `kMaxRows` searches of the store, as the file's bytes.
std::string jsonLines(MivoraDataStore& store);

// "mivora-search-history-2026-12-13-1545.jsonl" for the local time `now`.
std::string fileName(Date now);
// The Downloads folder of the user's folders when it exists, else the home folder.
std::filesystem::path destinationFolder();

// Writes the bytes atomically as the export file of `now` into the destination folder, readable
// by the user alone (it holds every recorded search), and shows it in the file manager. The
// file's path, or nothing when it could not be written.
std::optional<std::filesystem::path> writeAndReveal(std::string_view bytes,
                                                    FileRevealer& revealer, Date now);

struct ExportServices {
  std::shared_ptr<MivoraDataStore> store;
  std::shared_ptr<FileRevealer> revealer;
  MainLoop* mainLoop = nullptr;
  // Runs a job off the main thread.
  std::function<void(std::function<void()>)> runInBackground;
};

// Main thread. Fetches and encodes the newest searches off the main thread, then, back on the
// main loop, writes the file and shows it (`writeAndReveal`); `done` runs there with the file's
// path, or nothing when it could not be written (the caller beeps).
void exportToDownloads(const ExportServices& services, Date now,
                       std::function<void(std::optional<std::filesystem::path>)> done);

}  // namespace SearchHistoryExport

}  // namespace mivora
