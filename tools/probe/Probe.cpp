#include "probe/Probe.h"

#include <functional>
#include <map>

#include "app/context/LiveServices.h"
#include "core/capture/ActivityHistory.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: mivora-probe <command> [arguments]\n"
    "commands:\n"
    "  activity search [--from <ISO>] [--to <ISO>] [<terms...>]\n"
    "                                                 the activity history, merged newest first\n"
    "  calc <expression>                              the calculator's answer and its display text\n"
    "  calendar events|meetings --from <ISO> --to <ISO> [--tz <zone>]\n"
    "                                                 what the calendar files hold in the range\n"
    "  capture replay <script.json>                   replays a script of front windows, copies and opened\n"
    "                                                 results through the activity recorder into the stores\n"
    "  candidate-icon <path>                          icon of a file candidate at the path\n"
    "  clone-name <command>                           the folder a git clone command made\n"
    "  context plan <query> [--now <ISO>] [--meetings <m.json>] [--choices <c.json>]\n"
    "                                                 a contextual question's meeting range, matches, anchor\n"
    "  context score <query> --from <ISO> --to <ISO> --candidates <c.json> [--observations <o.json>]\n"
    "                                                 the evidence pass's kept candidates, scored\n"
    "  context read <reader> [--from <ISO>] [--to <ISO>] [--browser <name>] [<terms...>]\n"
    "                                                 one live contextual reader on this home\n"
    "  context pipeline <query> --readers <r.json> [--now <ISO>] [--anchor <ISO>] [--off <sources>]\n"
    "                                                 contextual enrichment over readers from a file\n"
    "  code answer --db <file> <query>               code search's direct answer to a code question\n"
    "  code search --db <file> <keywords...>          the code source's rows for the keywords\n"
    "  plan <query> [--now <ISO>] [--tz <zone>] [--apps <file>] [--people <file>]\n"
    "                                                 the fast plan of a query and its bridge forms\n"
    "  plan-exec --plan <plan.json> --fakes <fakes.json> [--query <text>]\n"
    "                                                 runs the executor over fake capabilities\n"
    "  plan-exec --query <text> [--now <ISO>] [--tz <zone>] [--apps <file>] [--people <file>]\n"
    "                                                 plans the text, shows what each source is asked\n"
    "  evidence record|query|count|clear --db <file> [--now <ISO>] [options]\n"
    "                                                 records evidence (JSON lines on stdin) or reads it back\n"
    "  evidence join <plan.json> --db <file> [--now <ISO>]\n"
    "                                                 pairs of evidence records related in time\n"
    "  focus-tab <tab id> [--running <id>[:<pid>],...] [--message-wait <ms>]\n"
    "                                                 brings an open browser tab to the front\n"
    "  frequent-sites [--browser <name>] [--limit N]  the most-visited pages of the browsers' histories\n"
    "  document <path>                                the text the file index gets of a PDF, Word or\n"
    "                                                 RTF document through the document readers\n"
    "  fuzzy <name> <query>                           fuzzy match score of a query against a name\n"
    "  history [--browser <name>] [--from <ISO>] [--to <ISO>] <terms...>\n"
    "                                                 visits in the browsers' histories (default: last 7 days)\n"
    "  hotkey <key code> <modifier mask>              the X key and modifiers a stored hot key grabs\n"
    "  files <keywords> [--kind <category>] [--home <dir>] [--wait-for <path>] [--ready-file <file>]\n"
    "        [--timeout <seconds>]                    file search's candidates with their scores\n"
    "  index query --db <file> [--limit N] <terms...> matches of terms in a file index, read-only\n"
    "  index crawl --home <dir> --db <file>           crawls a folder into an index\n"
    "  mail index --home <dir> [--limit N]            the mail stores' access, message count and\n"
    "                                                 known people\n"
    "  mail answer --home <dir> <query>               the mail answer to a question over the mail\n"
    "  analyze <query> --now <ISO-8601> [--tz <zone>] [--apps <file.json>]\n"
    "                                                 the token-level reading of a query\n"
    "  timeline record|segments|frames --db <file> [options]\n"
    "                                                 records into or lists an activity timeline\n"
    "  context-health                                 how the context sources stand (settings page)\n"
    "  profiles [--browser <name>]                    the browser history databases found\n"
    "  route <query> [--apps <file>] [--people <file>] [--now <ISO>] [--tz <zone>] [--routes <file>]\n"
    "                                                 the intent router's prediction for a query\n"
    "  route-examples <examples.txt> --apps <file> [--people <file>]\n"
    "                                                 routes.json made from plain-words examples\n"
    "  shell-history [--home <dir>]                   the shell history files and their commands\n"
    "  source <capability id> <query> [--now <ISO>] [--tz <zone>] [--apps <file>] [--people <file>]\n"
    "                                                 one source's candidates for the planned query\n"
    "  status-menu [--updater] [--update <version>] [--local-ai-failed <reason>]\n"
    "                                                 the tray menu as it would open now\n"
    "  stores                                         opens the program's stores as its start does:\n"
    "                                                 what each holds, and the failures noted\n"
    "  symbols <file>                                 symbols of one source file\n"
    "  tabs [--browser <name>] [--running <id>[:<pid>],...]\n"
    "                                                 the open tabs of the running browsers\n"
    "  temporal <text> --now <ISO-8601> [--tz <zone>] [--locale <id>]\n"
    "                                                 time expression recognised in the text\n"
    "  toggle <name>                                  carries out a system toggle, prints its status\n"
    "                                                 (toggleDarkMode, wifiOn, emptyTrash, …)\n"
    "  viza rerank --model <folder> [--venv <folder>] [--repeat <n>] <query> <name>:<score>...\n"
    "                                                 the intent reranker's order with that model\n"
    "  local-ai-status [--model <folder>] [--venv <folder>]\n"
    "                                                 the reranker debug panel's sections\n"
    "  viza config                                    the local model's presets and the preferred one\n"
    "  viza status [--venv <folder>]                  the worker (none is started), runtime and install\n"
    "  viza health                                    the Local AI health state, checked now\n"
    "  viza predict --model <folder> [--venv <folder>] [--idle <seconds>] <query> <name>...\n"
    "                                                 scores through the runtime manager and the worker\n"
    "  windows [--message-wait <ms>]                  the desktop's windows and the window source's\n"
    "                                                 rows (tabs through the accessibility bus);\n"
    "                                                 --message-wait: each accessibility message may\n"
    "                                                 wait that long (the launcher waits 150 ms)\n";

json indexSubcommand(const Arguments& arguments) {
  if (arguments.size() > 1 && arguments[1] == "crawl") return indexCrawlCommand(arguments);
  return indexCommand(arguments);
}

const std::map<std::string, std::function<json(const Arguments&)>>& commands() {
  static const std::map<std::string, std::function<json(const Arguments&)>> table = {
      {"activity",
       [](const Arguments& arguments) {
         return activityCommand(arguments, *LiveServices::activityHistory());
       }},
      {"calc", calcCommand},
      {"calendar", calendarCommand},
      {"candidate-icon", candidateIconCommand},
      {"capture",
       [](const Arguments& arguments) {
         return captureCommand(arguments, LiveServices::activityHistory());
       }},
      {"clone-name", cloneNameCommand},
      {"document", documentCommand},
      {"evidence", evidenceCommand},
      {"code", codeCommand},
      {"plan", planCommand},
      {"plan-exec", planExecCommand},
      {"focus-tab", focusTabCommand},
      {"frequent-sites", frequentSitesCommand},
      {"fuzzy", fuzzyCommand},
      {"history", historyCommand},
      {"hotkey", hotkeyCommand},
      {"files", filesCommand},
      {"index", indexSubcommand},
      {"mail", mailCommand},
      {"analyze", analyzeCommand},
      {"timeline", timelineCommand},
      {"context",
       [](const Arguments& arguments) {
         return contextCommand(arguments, {.history = LiveServices::activityHistory,
                                           .timeline = LiveServices::activityTimeline});
       }},
      {"context-health", contextHealthCommand},
      {"profiles", profilesCommand},
      {"route", routeCommand},
      {"route-examples", routeExamplesCommand},
      {"source", sourceCommand},
      {"status-menu", statusMenuCommand},
      {"stores", storesCommand},
      {"symbols", symbolsCommand},
      {"tabs", tabsCommand},
      {"temporal", temporalCommand},
      {"toggle", toggleCommand},
      {"viza", vizaCommand},
      {"local-ai-status", localAIStatusCommand},
      {"windows", windowsCommand},
  };
  return table;
}

// Commands whose output is too large to hold as one JSON value write it themselves.
const std::map<std::string, std::function<void(const Arguments&, std::ostream&)>>&
streamedCommands() {
  static const std::map<std::string, std::function<void(const Arguments&, std::ostream&)>> table =
      {{"shell-history", shellHistoryCommand}};
  return table;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
    out << kUsage;
    return 0;
  }
  const bool streamed = !arguments.empty() && streamedCommands().contains(arguments.front());
  if (arguments.empty() || (!streamed && !commands().contains(arguments.front()))) {
    err << kUsage;
    return 2;
  }
  try {
    if (streamed) {
      streamedCommands().at(arguments.front())(arguments, out);
      return 0;
    }
    out << commands().at(arguments.front())(arguments).dump(2) << '\n';
    return 0;
  } catch (const CommandFailure& failure) {
    out << failure.answer.dump(2) << '\n';
    err << "mivora-probe: " << failure.what() << '\n';
    return 1;
  } catch (const UsageError& error) {
    err << "mivora-probe: " << error.what() << '\n';
  } catch (const std::exception& error) {
    err << "mivora-probe: invalid input: " << error.what() << '\n';
  }
  return 2;
}

}  // namespace mivora::probe
