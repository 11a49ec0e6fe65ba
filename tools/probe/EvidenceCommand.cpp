// mivora-probe evidence record --db <file> [--now <ISO>]           (JSON lines on stdin)
// mivora-probe evidence query --db <file> [--now <ISO>] [--from <ISO> --to <ISO>] [--kind <k>]…
//                             [--source <s>]… [--type <t>]… [--min-strength <w>] [--limit <n>]
//                             [<terms>…]
// mivora-probe evidence count|clear --db <file> [--source <s>]
// mivora-probe evidence join <plan.json> --db <file> [--now <ISO>]
// Writes evidence records into an evidence store, or reads them back, counts, clears or joins
// them. The privacy policy is the one of the user's settings; `now` is the clock's unless
// given.
#include <iostream>
#include <iterator>
#include <map>
#include <set>

#include "core/capture/EvidenceIndex.h"
#include "core/capture/EvidenceJoinEngine.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "platform/IcuCalendar.h"
#include "probe/Commands.h"
#include "probe/EvidenceJson.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "evidence takes record, query, count, clear or join <plan.json>, and --db <file>";
const std::set<std::string> kValueOptions = {"--db",   "--now",  "--from",         "--to",
                                             "--kind", "--type", "--source",       "--limit",
                                             "--min-strength"};

struct EvidenceArguments {
  std::string subcommand;
  std::multimap<std::string, std::string> values;
  std::vector<std::string> words;  // terms, or the plan file of a join

  std::optional<std::string> last(const std::string& name) const {
    auto [from, to] = values.equal_range(name);
    if (from == to) return std::nullopt;
    return std::prev(to)->second;
  }
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> found;
    for (auto [from, to] = values.equal_range(name); from != to; ++from) found.push_back(from->second);
    return found;
  }
};

EvidenceArguments parsed(const Arguments& arguments) {
  static const std::set<std::string> kSubcommands = {"record", "query", "count", "clear", "join"};
  if (arguments.size() < 2 || !kSubcommands.contains(arguments[1])) throw UsageError(kUsage);
  EvidenceArguments result{.subcommand = arguments[1]};
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (kValueOptions.contains(argument)) {
      if (i + 1 == arguments.size()) throw UsageError(argument + " needs a value");
      result.values.emplace(argument, arguments[++i]);
    } else if (argument.starts_with("--")) {
      throw UsageError("evidence: unknown option " + argument);
    } else {
      result.words.push_back(argument);
    }
  }
  if (!result.last("--db")) throw UsageError("missing --db");
  if (result.subcommand == "join" && result.words.size() != 1)
    throw UsageError("evidence join takes one plan file");
  return result;
}

template <typename E>
E named(const std::string& text, const char* what) {
  if (auto value = enumFromString<E>(text)) return *value;
  throw UsageError(std::string("unknown ") + what + ": " + text);
}

int number(const std::string& text, const char* what) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(std::string(what) + " takes a number, not " + text);
}

std::optional<EvidenceSource> sourceOption(const EvidenceArguments& arguments) {
  if (auto source = arguments.last("--source")) return named<EvidenceSource>(*source, "source");
  return std::nullopt;
}

EvidenceQuery queryOf(const EvidenceArguments& arguments, const Calendar& calendar) {
  EvidenceQuery query{.terms = {arguments.words.begin(), arguments.words.end()}};
  const auto from = arguments.last("--from");
  const auto to = arguments.last("--to");
  if (from.has_value() != to.has_value()) throw UsageError("--from and --to go together");
  if (from) query.range = DateInterval{parseInstant(*from, calendar), parseInstant(*to, calendar)};
  for (const auto& kind : arguments.all("--kind"))
    query.activities.insert(named<MivoraActivity::Kind>(kind, "kind"));
  for (const auto& type : arguments.all("--type"))
    query.resourceTypes.insert(named<SearchCandidateType>(type, "resource type"));
  for (const auto& source : arguments.all("--source"))
    query.sources.insert(named<EvidenceSource>(source, "source"));
  if (auto strength = arguments.last("--min-strength")) {
    query.minimumStrength = evidenceStrengthFromWeight(number(*strength, "--min-strength"));
    if (!query.minimumStrength) throw UsageError("no strength weighs " + *strength);
  }
  if (auto limit = arguments.last("--limit")) query.limit = number(*limit, "--limit");
  return EvidenceQuery::normalized(std::move(query));
}

std::vector<MivoraEvidenceEvent> recordsFromStdin(const Calendar& calendar) {
  std::vector<MivoraEvidenceEvent> events;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const json object = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded()) throw UsageError("not JSON: " + line);
    events.push_back(evidenceEventFromJson(object, calendar));
  }
  return events;
}

// The store as a provider answering with the command's policy and time.
class StoreAtNow final : public EvidenceProvider {
 public:
  StoreAtNow(std::shared_ptr<EvidenceIndex> index, IndexPolicy policy, Date now)
      : index_(std::move(index)), policy_(std::move(policy)), now_(now) {}
  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override {
    return index_->query(plan, policy_, now_);
  }

 private:
  std::shared_ptr<EvidenceIndex> index_;
  IndexPolicy policy_;
  Date now_;
};

}  // namespace

json evidenceCommand(const Arguments& arguments) {
  const EvidenceArguments parsedArguments = parsed(arguments);
  const auto calendar = IcuCalendar::make(std::nullopt);
  const std::string zoneId = calendar->timeZoneId();
  const Date now = parsedArguments.last("--now") ? parseInstant(*parsedArguments.last("--now"), *calendar)
                                                 : Clock::shared()->now();
  const IndexPolicy policy = IndexPolicy::fromSettings(*UserSettings::shared());
  auto index = std::make_shared<EvidenceIndex>(*parsedArguments.last("--db"));
  const std::string& subcommand = parsedArguments.subcommand;

  try {
    if (subcommand == "record") {
      const auto events = recordsFromStdin(*calendar);
      index->record(events, policy, now);
      return {{"read", events.size()}, {"count", index->count()}};
    }
    if (subcommand == "count") return {{"count", index->count(sourceOption(parsedArguments))}};
    if (subcommand == "clear") {
      index->clear(sourceOption(parsedArguments));
      return {{"count", index->count()}};
    }
    if (subcommand == "query") {
      json events = json::array();
      for (const auto& event : index->query(queryOf(parsedArguments, *calendar), policy, now))
        events.push_back(evidenceEventJson(event, zoneId));
      return {{"events", events}};
    }
    const EvidenceJoinPlan plan =
        evidenceJoinPlanFromJson(readJsonFile(parsedArguments.words.front()), *calendar);
    EvidenceJoinEngine engine({std::make_shared<StoreAtNow>(index, policy, now)});
    json joins = json::array();
    for (const EvidenceJoin& join : engine.execute(plan)) joins.push_back(evidenceJoinJson(join, zoneId));
    return {{"joins", joins}};
  } catch (const EvidenceIndexError& error) {
    return {{"error", error.message()}};
  }
}

}  // namespace mivora::probe
