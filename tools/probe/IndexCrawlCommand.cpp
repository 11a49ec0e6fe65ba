#include <chrono>
#include <filesystem>
#include <memory>

#include "core/model/IndexPolicy.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "probe/Commands.h"

namespace mivora::probe {

namespace fs = std::filesystem;

// index crawl --home <dir> --db <file>: crawls the folder as the home folder and only index
// root into the database (created when missing, brought up to date otherwise) with the
// default index policy, and prints the crawl's counters and how long it took; "incomplete"
// says a folder could not be listed to its end for want of resources, so nothing was swept.
nlohmann::json indexCrawlCommand(const Arguments& arguments) {
  const fs::path home = requiredOption(arguments, "--home");
  const fs::path database = requiredOption(arguments, "--db");
  std::error_code error;
  if (!fs::is_directory(home, error)) throw UsageError("no folder at " + home.string());
  const fs::path databaseFolder = fs::absolute(database, error).parent_path();
  if (!fs::is_directory(databaseFolder, error))
    throw UsageError("no folder for the database at " + databaseFolder.string());

  const auto store = std::make_shared<MivoraStore>(database);
  const std::string root = MivoraStore::canonical(fs::absolute(home, error).string());
  const FileIndexer indexer(store, IndexPolicy::defaultPolicy(), root);
  const auto started = std::chrono::steady_clock::now();
  const FileIndexer::Result result = indexer.crawl({root}, {});
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - started;

  return {{"home", root},
          {"db", database.string()},
          {"visited", result.visited},
          {"written", result.written},
          {"extracted", result.extracted},
          {"removed", result.removed},
          {"cancelled", result.cancelled},
          {"incomplete", result.incomplete},
          {"elapsedMs", elapsed.count()}};
}

}  // namespace mivora::probe
