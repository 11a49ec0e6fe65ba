// mivora-probe code answer --db <index> "<query>"
// mivora-probe code search --db <index> <keywords…>
// The direct answer code search gives a code question (its rule plan, summary and rows), or
// the rows of the "code_search" source for keywords, over a file index read in place.
#include <filesystem>
#include <memory>

#include "core/intelligence/CodeSearch.h"
#include "core/intelligence/CodeSearchCapability.h"
#include "core/store/MivoraStore.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "core/understanding/planning/RuleBasedPlanner.h"
#include "probe/Commands.h"
#include "probe/FrontDoorPlan.h"
#include "probe/ProbeJson.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct CodeRequest {
  std::string subcommand;
  fs::path database;
  std::vector<std::string> words;
};

CodeRequest parsedRequest(const Arguments& arguments) {
  if (arguments.size() < 2 || (arguments[1] != "answer" && arguments[1] != "search")) {
    throw UsageError("code takes answer --db <index> <query> or search --db <index> <keywords>");
  }
  CodeRequest request{.subcommand = arguments[1]};
  std::optional<std::string> database;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (arguments[i] == "--db") {
      if (i + 1 == arguments.size()) throw UsageError("--db needs a value");
      database = arguments[++i];
    } else {
      request.words.push_back(arguments[i]);
    }
  }
  if (!database) throw UsageError("missing --db");
  if (request.words.empty()) throw UsageError("code " + request.subcommand + " needs words");
  if (!fs::is_regular_file(*database)) throw UsageError("no database file at " + *database);
  request.database = *database;
  return request;
}

std::unique_ptr<MivoraStore> openedIndex(const fs::path& database) {
  // Read in place and read-only, as `index query` does.
  auto store = MivoraStore::openReadOnly(database);
  if (!store) throw UsageError("no index of the current schema at " + database.string());
  return store;
}

json queryPlanJson(const QueryPlan& plan) {
  return {{"source", std::string(toString(plan.source))},
          {"concept", plan.conceptText},
          {"symbol", plan.symbol ? json(*plan.symbol) : json(nullptr)},
          {"language", plan.language ? json(*plan.language) : json(nullptr)},
          {"wantsUsages", plan.wantsUsages},
          {"relatedTerms", plan.relatedTerms}};
}

json rowsJson(const std::vector<SearchCandidate>& rows) {
  json list = json::array();
  for (const SearchCandidate& row : rows) list.push_back(toJson(row));
  return list;
}

// The plan and keywords the launcher would hand code search for the query.
json answerJson(const std::string& query, MivoraStore& store) {
  const MivoraPlan plan = planThroughFrontDoor(query, {}).plan;
  const std::vector<std::string> keywords = searchIntent(plan).keywords;
  const QueryPlan rules = codeOrMailPlan(plan, {})
                              .value_or(RuleBasedPlanner{}.plan(query, QueryPlan::Source::code));
  const auto answer = CodeSearch::answer(rules, keywords, store);
  return {{"query", query},
          {"route", std::string(toString(plan.route))},
          {"plan", queryPlanJson(rules)},
          {"keywords", keywords},
          {"summary", answer ? json(answer->summary) : json(nullptr)},
          {"candidates", rowsJson(answer ? answer->candidates : std::vector<SearchCandidate>{})}};
}

json searchJson(const std::vector<std::string>& keywords, std::shared_ptr<MivoraStore> store) {
  const CodeSearchCapability capability([store] { return store; }, UserSettings::shared);
  SearchIntent::Arguments intent;
  intent.keywords = keywords;
  const auto rows = capability.fetchCandidates("", SearchIntent(intent), {}, {}, {});
  return {{"keywords", keywords}, {"terms", CodeSearch::searchTerms(keywords)},
          {"candidates", rowsJson(rows)}};
}

}  // namespace

json codeCommand(const Arguments& arguments) {
  const CodeRequest request = parsedRequest(arguments);
  std::shared_ptr<MivoraStore> store = openedIndex(request.database);
  if (request.subcommand == "search") return searchJson(request.words, store);
  std::string query;
  for (const std::string& word : request.words) query += (query.empty() ? "" : " ") + word;
  return answerJson(query, *store);
}

}  // namespace mivora::probe
