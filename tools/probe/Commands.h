#pragma once

#include <nlohmann/json.hpp>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/context/LiveContextReaders.h"

// The probe's commands. Each takes the whole argument list (the command name first) and
// returns the JSON to print; a wrong invocation or unreadable input throws `UsageError`.
namespace mivora::probe {

using Arguments = std::vector<std::string>;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command that ran but could not do its work (its writes failed): its answer is printed
// still, its message goes to the standard error, and the probe exits with status 1.
struct CommandFailure : std::runtime_error {
  CommandFailure(const std::string& message, nlohmann::json commandAnswer)
      : std::runtime_error(message), answer(std::move(commandAnswer)) {}
  nlohmann::json answer;
};

// The value after `--name`, if given.
std::optional<std::string> option(const Arguments& arguments, const std::string& name);
std::string requiredOption(const Arguments& arguments, const std::string& name);
nlohmann::json readJsonFile(const std::string& path);
// With `--message-wait <ms>`, the accessibility trees wait that long for each message instead
// of the launcher's own time-out, for a machine too busy to answer in it.
void useMessageWait(const Arguments& arguments);

// The commands over the activity history search the one given.
nlohmann::json activityCommand(const Arguments& arguments, ActivityHistory& history);
nlohmann::json analyzeCommand(const Arguments& arguments);
nlohmann::json calcCommand(const Arguments& arguments);
nlohmann::json calendarCommand(const Arguments& arguments);
nlohmann::json evidenceCommand(const Arguments& arguments);
nlohmann::json candidateIconCommand(const Arguments& arguments);
nlohmann::json captureCommand(const Arguments& arguments, std::shared_ptr<ActivityHistory> history);
nlohmann::json cloneNameCommand(const Arguments& arguments);
nlohmann::json codeCommand(const Arguments& arguments);
// `context read` reads the activity history and timeline given.
nlohmann::json contextCommand(const Arguments& arguments,
                              const LiveContextReaders::ActivityStores& activity);
// `context plan` and `context score`, reached through `contextCommand`.
nlohmann::json contextPlanCommand(const Arguments& arguments);
nlohmann::json contextScoreCommand(const Arguments& arguments);
nlohmann::json contextHealthCommand(const Arguments& arguments);
nlohmann::json documentCommand(const Arguments& arguments);
nlohmann::json frequentSitesCommand(const Arguments& arguments);
nlohmann::json fuzzyCommand(const Arguments& arguments);
nlohmann::json historyCommand(const Arguments& arguments);
nlohmann::json hotkeyCommand(const Arguments& arguments);
nlohmann::json filesCommand(const Arguments& arguments);
nlohmann::json focusTabCommand(const Arguments& arguments);
nlohmann::json indexCommand(const Arguments& arguments);
nlohmann::json indexCrawlCommand(const Arguments& arguments);
nlohmann::json mailAnswerCommand(const Arguments& arguments);
nlohmann::json mailCommand(const Arguments& arguments);
nlohmann::json planCommand(const Arguments& arguments);
nlohmann::json planExecCommand(const Arguments& arguments);
nlohmann::json profilesCommand(const Arguments& arguments);
nlohmann::json routeCommand(const Arguments& arguments);
nlohmann::json routeExamplesCommand(const Arguments& arguments);
// Writes its JSON to `out` as it goes, for the histories of a million commands.
void shellHistoryCommand(const Arguments& arguments, std::ostream& out);
nlohmann::json sourceCommand(const Arguments& arguments);
nlohmann::json statusMenuCommand(const Arguments& arguments);
// `stores`: opens the program's stores as its start does; what each holds, and the failures.
nlohmann::json storesCommand(const Arguments& arguments);
nlohmann::json symbolsCommand(const Arguments& arguments);
nlohmann::json tabsCommand(const Arguments& arguments);
nlohmann::json temporalCommand(const Arguments& arguments);
nlohmann::json timelineCommand(const Arguments& arguments);
nlohmann::json toggleCommand(const Arguments& arguments);
// `viza config`, `viza status`, `viza predict`: the local model's configurations and runtime.
nlohmann::json vizaCommand(const Arguments& arguments);
// `viza health`: the Local AI health state, checked now.
nlohmann::json vizaHealthCommand(const Arguments& arguments);
// `viza install [--manifest <file>] [--standard]`: sets up the Python environment, then downloads
// the compact (or standard) model; prints each progress value as a JSON line as it comes.
nlohmann::json vizaInstallCommand(const Arguments& arguments);
// `viza rerank --model <folder> [--repeat n] <query> <candidate>...`: the intent reranker over
// a model folder, each run's order, scores, reasons and "predict" requests.
nlohmann::json vizaRerankCommand(const Arguments& arguments);
// `local-ai-status [--model <folder>]`: the reranker debug panel's sections, after a rerank with
// the given model when one is named.
nlohmann::json localAIStatusCommand(const Arguments& arguments);
nlohmann::json windowsCommand(const Arguments& arguments);

}  // namespace mivora::probe
