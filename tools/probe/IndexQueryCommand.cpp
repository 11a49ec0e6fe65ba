#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/store/MivoraStore.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kDefaultLimit = 20;

struct IndexQuery {
  fs::path database;
  std::vector<std::string> terms;
  int limit = kDefaultLimit;
};

int parsedLimit(const std::string& text) {
  try {
    std::size_t used = 0;
    const int limit = std::stoi(text, &used);
    if (used == text.size() && limit > 0) return limit;
  } catch (const std::exception&) {
  }
  throw UsageError("--limit takes a positive number, not " + text);
}

// index query --db <file> [--limit <n>] <terms…>
IndexQuery parsed(const Arguments& arguments) {
  if (arguments.size() < 2 || arguments[1] != "query")
    throw UsageError("index takes the subcommand query");
  IndexQuery query;
  std::optional<std::string> database;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--db" || argument == "--limit") {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--db")
        database = value;
      else
        query.limit = parsedLimit(value);
    } else {
      query.terms.push_back(argument);
    }
  }
  if (!database) throw UsageError("missing --db");
  if (query.terms.empty()) throw UsageError("index query needs at least one term");
  if (!fs::is_regular_file(*database)) throw UsageError("no database file at " + *database);
  query.database = *database;
  return query;
}

json recordJson(std::int64_t id, const FileRecord& record) {
  json entry = {{"id", id},
                {"path", record.path},
                {"name", record.name},
                {"isDirectory", record.isDirectory}};
  if (record.modified) entry["modified"] = secondsSince1970(*record.modified);
  return entry;
}

}  // namespace

// One term is matched as a prefix, several terms all together (the last one as a prefix),
// as file search asks the index; "elapsedMs" is the time of the query and of reading its rows.
json indexCommand(const Arguments& arguments) {
  const IndexQuery query = parsed(arguments);
  // Read in place and read-only: opening it as the program does could rebuild an old schema,
  // delete a file that is not a database or change folder modes.
  const std::unique_ptr<MivoraStore> opened = MivoraStore::openReadOnly(query.database);
  if (!opened)
    throw UsageError("no index of schema version " + std::to_string(MivoraStore::kSchemaVersion) +
                     " at " + query.database.string());
  MivoraStore& store = *opened;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::int64_t> ids =
      query.terms.size() == 1 ? store.matches(query.terms.front(), /*prefix=*/true, query.limit)
                              : store.matchesAll(query.terms, query.limit);
  const auto records = store.records(ids);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - started;
  json matches = json::array();
  for (const std::int64_t id : ids) {
    if (const auto found = records.find(id); found != records.end())
      matches.push_back(recordJson(id, found->second));
  }
  return {{"db", query.database.string()},
          {"terms", query.terms},
          {"limit", query.limit},
          {"matches", matches},
          {"elapsedMs", elapsed.count()}};
}

}  // namespace mivora::probe
