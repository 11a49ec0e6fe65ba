#include <cstdlib>
#include <filesystem>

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

// Opening a store may rebuild an old schema, delete a file that is not a database and
// change folder modes, so the probe works on a private copy and never alters the file given.
class PrivateCopy {
 public:
  explicit PrivateCopy(const fs::path& database) {
    std::string pattern = (fs::temp_directory_path() / "mivora-probe-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw UsageError("cannot make a temporary folder");
    folder_ = pattern;
    file_ = folder_ / "mivora-index.sqlite";
    fs::copy_file(database, file_);
    const fs::path log = database.string() + "-wal";
    std::error_code missing;
    if (fs::is_regular_file(log, missing)) fs::copy_file(log, file_.string() + "-wal");
  }
  ~PrivateCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  const fs::path& file() const { return file_; }

 private:
  fs::path folder_;
  fs::path file_;
};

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
// as file search asks the index.
json indexCommand(const Arguments& arguments) {
  const IndexQuery query = parsed(arguments);
  const PrivateCopy copy(query.database);
  MivoraStore store(copy.file());
  const std::vector<std::int64_t> ids =
      query.terms.size() == 1 ? store.matches(query.terms.front(), /*prefix=*/true, query.limit)
                              : store.matchesAll(query.terms, query.limit);
  const auto records = store.records(ids);
  json matches = json::array();
  for (const std::int64_t id : ids) {
    if (const auto found = records.find(id); found != records.end())
      matches.push_back(recordJson(id, found->second));
  }
  return {{"db", query.database.string()},
          {"terms", query.terms},
          {"limit", query.limit},
          {"matches", matches}};
}

}  // namespace mivora::probe
