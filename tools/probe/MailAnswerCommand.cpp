// mivora-probe mail answer --home <folder> "<query>"
// The mail answer the launcher would show for a question: the query's rule plan (with the
// people known from the home folder's mail), its keywords and time range, the summary and the
// rows as JSON. The mail of <folder> is indexed in place; attachments shown are written to the
// mail answers' private folder.
#include <filesystem>

#include "core/intelligence/mail/MailIntelligence.h"
#include "core/model/UserSettings.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "core/understanding/planning/RuleBasedPlanner.h"
#include "platform/FolderLister.h"
#include "platform/MailParts.h"
#include "probe/Commands.h"
#include "probe/FrontDoorPlan.h"
#include "probe/PlanJson.h"
#include "probe/ProbeJson.h"

namespace mivora::probe {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json mailPlanJson(const QueryPlan& plan) {
  return {{"source", std::string(toString(plan.source))},
          {"wants", std::string(toString(plan.wants))},
          {"people", plan.people},
          {"isConversation", plan.isConversation}};
}

json rowsJson(const std::vector<SearchCandidate>& rows) {
  json list = json::array();
  for (const SearchCandidate& row : rows) list.push_back(toJson(row));
  return list;
}

}  // namespace

json mailAnswerCommand(const Arguments& arguments) {
  const std::string home = requiredOption(arguments, "--home");
  std::string query;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (arguments[i] == "--home") {
      ++i;
      continue;
    }
    query += (query.empty() ? "" : " ") + arguments[i];
  }
  if (query.empty()) throw UsageError("mail answer needs a query");
  if (!fs::is_directory(home)) throw UsageError("no folder at " + home);

  MailIntelligence::Environment environment = MailIntelligence::live(
      MailParts::shared(), FolderLister::shared(), UserSettings::shared());
  const IndexPolicy policy = environment.policy();
  const MailAccess access = MailAccess::check(home, policy, *FolderLister::shared());
  std::shared_ptr<const MailIndex> index = access.state == MailAccess::State::ready
                                               ? MailIndex::build(*FolderLister::shared(), access.roots, policy)
                                               : MailIndex::empty();
  environment.library->install(index, access);
  const MailIntelligence service(std::move(environment));

  const FrontDoorPlan front = planThroughFrontDoor(query, {});
  const SearchIntent intent = searchIntent(front.plan);
  const QueryPlan rules = codeOrMailPlan(front.plan, service.knownPeople())
                              .value_or(RuleBasedPlanner{service.knownPeople()}.plan(
                                  query, QueryPlan::Source::mail));
  const auto answer = service.answer(rules, intent, {});
  return {{"query", query},
          {"route", std::string(toString(front.plan.route))},
          {"plan", mailPlanJson(rules)},
          {"intent", intentJson(intent, front.zoneId)},
          {"messages", index->messages().size()},
          {"summary", answer ? json(answer->summary) : json(nullptr)},
          {"needsAccess", answer ? answer->needsAccess : false},
          {"candidates", rowsJson(answer ? answer->candidates : std::vector<SearchCandidate>{})}};
}

}  // namespace mivora::probe
