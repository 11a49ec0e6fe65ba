#include <charconv>
#include <set>

#include "app/context/LiveServices.h"
#include "core/localai/SearchProfiler.h"
#include "core/model/EnumText.h"
#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/VizaDebugPanelModel.h"
#include "probe/Commands.h"
#include "probe/LocalAIProbeChain.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr const char* kRerankUsage =
    "viza rerank --model <folder> [--venv <folder>] [--repeat <n>] <query> "
    "<name>:<score>|<name>:<type>[:<score>]...";
const std::set<std::string> kOptionNames = {"--model", "--venv", "--repeat"};

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "notes.txt:0.50" is a file scored 0.5; "=4*4:calculation" a calculation scored 1; a type may
// carry a score of its own ("Mail:application:0.3").
SearchCandidate candidateFrom(const std::string& word) {
  std::string name = word;
  std::optional<double> score;
  SearchCandidateType type = SearchCandidateType::file;
  auto colon = name.rfind(':');
  if (colon != std::string::npos && (score = number(std::string_view(name).substr(colon + 1)))) {
    name.resize(colon);
    colon = name.rfind(':');
  }
  if (colon != std::string::npos) {
    if (const auto named = enumFromString<SearchCandidateType>(name.substr(colon + 1))) {
      type = *named;
      name.resize(colon);
      if (!score) score = 1;
    }
  }
  if (!score) throw UsageError("a candidate is <name>:<score> or <name>:<type>, not " + word);
  SearchCandidate::Fields fields;
  fields.id = name;
  fields.type = type;
  fields.title = name;
  fields.localScore = *score;
  return SearchCandidate(std::move(fields));
}

json describe(const RerankResult& result) {
  json order = json::array();
  for (const SearchCandidate& candidate : result.candidates) {
    json row = {{"id", candidate.id()},
                {"type", std::string(toString(candidate.type()))},
                {"score", candidate.localScore()}};
    if (const auto why = candidate.metadataValue(std::string(MetadataKey::why))) row["why"] = *why;
    order.push_back(std::move(row));
  }
  return {{"source", std::string(toString(result.source))},
          {"reason", std::string(toString(result.localReason))},
          {"confidence", result.confidence},
          {"latencyMs", result.latencyMs},
          {"order", std::move(order)}};
}

std::vector<std::string> positionals(const Arguments& arguments, std::size_t from) {
  std::vector<std::string> words;
  for (std::size_t i = from; i < arguments.size(); ++i) {
    if (kOptionNames.contains(arguments[i])) {
      ++i;
      continue;
    }
    words.push_back(arguments[i]);
  }
  return words;
}

json panelSections(VizaDebugPanelModel::Sources sources) {
  ManualMainLoop loop;
  VizaDebugPanelModel panel(std::move(sources), loop, inlineRunner());
  panel.refresh();
  loop.runPending();
  json sections = json::array();
  for (const VizaDebugPanelModel::Section& section : panel.sections()) {
    json rows = json::array();
    for (const VizaDebugPanelModel::Row& row : section.rows) {
      rows.push_back({{"label", row.label}, {"value", row.value}});
    }
    json entry = {{"title", section.title}, {"rows", std::move(rows)}};
    if (!section.buttons.empty()) entry["buttons"] = section.buttons;
    sections.push_back(std::move(entry));
  }
  return sections;
}

}  // namespace

json vizaRerankCommand(const Arguments& arguments) {
  const std::vector<std::string> words = positionals(arguments, 2);
  if (words.size() < 2) throw UsageError(kRerankUsage);
  std::vector<SearchCandidate> candidates;
  for (std::size_t i = 1; i < words.size(); ++i) candidates.push_back(candidateFrom(words[i]));
  const int repeat = static_cast<int>(number(option(arguments, "--repeat").value_or("1")).value_or(1));
  if (repeat < 1) throw UsageError("--repeat takes a count of 1 or more");

  LocalAIProbeChain chain = LocalAIProbeChain::make(arguments);
  SearchContext context;
  context.referenceDate = Clock::shared()->now();
  json runs = json::array();
  for (int run = 0; run < repeat; ++run) {
    const int before = chain.worker->predictRequests;
    json report = describe(chain.reranker->rerank(words.front(), std::nullopt, candidates, context));
    report["predictRequests"] = chain.worker->predictRequests - before;
    runs.push_back(std::move(report));
  }
  json result = runs.front();
  result["query"] = words.front();
  result["runs"] = std::move(runs);
  result["workerPredictRequests"] = chain.worker->predictRequests.load();
  chain.manager->unload();
  return result;
}

json localAIStatusCommand(const Arguments& arguments) {
  if (!option(arguments, "--model")) {
    return {{"sections", panelSections(LiveServices::debugPanelSources())}};
  }
  LocalAIProbeChain chain = LocalAIProbeChain::make(arguments);
  SearchContext context;
  context.referenceDate = Clock::shared()->now();
  std::vector<SearchCandidate> candidates = {candidateFrom("notes.txt:0.50"),
                                             candidateFrom("Budget.xlsx:0.45")};
  const RerankResult rerank = chain.reranker->rerank("budget", std::nullopt, candidates, context);
  json result = {{"sections", panelSections(chain.panelSources())},
                 {"rerank", describe(rerank)}};
  chain.manager->unload();
  return result;
}

}  // namespace mivora::probe
