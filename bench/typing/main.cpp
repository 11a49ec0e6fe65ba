// The typing benchmark's program: the launcher view model over the program's own services, as
// the evaluation mode builds it, on the home that HOME and the XDG folders name. It waits for
// the file index (an index left there is brought up to date first), warms the sources up as the
// launcher's start does, then replays the fixed requests (typing/TypingRequests.h) keystroke by
// keystroke and writes one JSON line per keystroke (typing/TypingReplay.h).
//
// usage: mivora_typing_bench --home <folder> <output.jsonl> [--rounds N] [--large-copy MB]
//                            [--history-copies N]
// <folder> is the one bench/typing-bench.sh prepares: HOME and the XDG folders are pointed at
// its home/ and data/ before anything starts, so the real home is never touched. Run it
// through that script, which also summarises the lines.
// --large-copy puts a copy of that many megabytes of log lines in the clipboard history first
// (which must be empty: the benchmark home has no desktop to copy from), types two requests
// that ask the clipboard besides the fixed ones, and empties the history again at the end.
// --history-copies puts that many other copies of 1 MB each before it, so that 99 fill the
// history the clipboard keeps beside a large copy.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/context/LiveContextualSearchSetup.h"
#include "app/context/LiveServices.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/files/FileCandidateProvider.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/LauncherHooks.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/understanding/planning/IntentRouter.h"
#include "platform/qt/QtMainLoop.h"
#include "typing/TypingReplay.h"

namespace mivora::bench {
namespace {

// What the program's launcher start-up warms before the first query, and the index awaited.
void prepareServices() {
  LiveServices::files().prepareIndex();
  LiveServices::browserTabs().prefetch();
  LiveServices::visitedSites().sites();
  LiveServices::applications()->warmCache();
  LiveServices::clipboard()->fetchCandidates();
  LiveServices::intentRouter()->prepareEmbeddings();
}

std::unique_ptr<LauncherViewModel> makeViewModel(QtMainLoop& mainLoop) {
  LauncherServices services = LiveServices::launcher(mainLoop);
  // Index changes would re-run the search on screen in the middle of a measure.
  services.indexChanges.reset();
  auto viewModel = std::make_unique<LauncherViewModel>(std::move(services), /*onDismiss=*/nullptr,
                                                       /*startsBackgroundWork=*/true,
                                                       /*animatesLayout=*/false);
  connectLiveHooks(*viewModel, mainLoop, LiveContextualSearchSetup::launcherSearch(),
                   LiveServices::shell());
  return viewModel;
}

constexpr const char* kUsage =
    "usage: mivora_typing_bench --home <folder> <output.jsonl> [--rounds N] [--large-copy MB]\n"
    "                           [--history-copies N]\n"
    "  <folder>: a folder bench/typing-bench.sh prepared (its home/ and data/)\n"
    "  --large-copy MB: a copy of MB megabytes of log lines in the clipboard history meanwhile\n"
    "  --history-copies N: N other copies of 1 MB each before it (at most 99)\n";

struct Arguments {
  std::string folder;
  std::string output;
  int rounds = 3;
  int largeCopyMegabytes = 0;
  int historyCopies = 0;
};

// Log lines of about `megabytes` MB, opened by a line of their own: what a user copies out of
// a log file.
std::string logLines(int megabytes, const std::string& opening = "Lorem ipsum build log") {
  const std::size_t size = static_cast<std::size_t>(megabytes) * 1000 * 1000;
  std::string log = opening + " of the staging cluster\n";
  for (int number = 0; log.size() < size; ++number) {
    log += "2026-12-15 04:12:07 INFO worker " + std::to_string(number % 17) +
           " served request " + std::to_string(number) + " in 12 ms, dolor sit amet\n";
  }
  return log;
}

// The requests that ask the clipboard, typed after the fixed ones while the copy is kept.
const std::vector<TypingRequest> kClipboardRequests = {
    {"clipboard-lorem-ipsum", "lorem ipsum"},
    {"clipboard-copied-lorem", "copied lorem"},
};

// Puts `historyCopies` copies of 1 MB and then the large copy in the history; false (and says
// why) when the history holds copies of its own, which emptying it afterwards would lose.
bool keepLargeCopy(MivoraDataStore& store, int megabytes, int historyCopies) {
  if (!store.fetchRecentClipboard(1).empty()) {
    std::cerr << "the clipboard history of this home is not empty: --large-copy would empty it\n";
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  for (int number = 0; number < historyCopies; ++number) {
    store.recordClipboard(logLines(1, "Deploy log " + std::to_string(number)), "Terminal",
                          std::nullopt, std::nullopt, ClipboardCandidateProvider::kMaxEntries);
  }
  store.recordClipboard(logLines(megabytes), "Text Editor", std::nullopt, std::nullopt,
                        ClipboardCandidateProvider::kMaxEntries);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::cerr << historyCopies << " copies of 1 MB and a copy of " << megabytes
            << " MB are in the clipboard history (kept in " << took.count() << " s)\n";
  return true;
}

// The arguments, or nothing when they are not what the usage says (`usage` is then set to
// the exit status: 0 after --help, 2 otherwise).
std::optional<Arguments> parse(int argc, char** argv, int& usage) {
  Arguments arguments;
  usage = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      usage = 0;
      return std::nullopt;
    }
    const bool hasValue = i + 1 < argc;
    if (argument == "--home" && hasValue) {
      arguments.folder = argv[++i];
    } else if (argument == "--rounds" && hasValue) {
      arguments.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--large-copy" && hasValue) {
      arguments.largeCopyMegabytes = std::atoi(argv[++i]);
      if (arguments.largeCopyMegabytes < 1 || arguments.largeCopyMegabytes > 100) return std::nullopt;
    } else if (argument == "--history-copies" && hasValue) {
      arguments.historyCopies = std::atoi(argv[++i]);
      if (arguments.historyCopies < 0 ||
          arguments.historyCopies >= static_cast<int>(ClipboardCandidateProvider::kMaxEntries)) {
        return std::nullopt;
      }
    } else if (argument.starts_with("-") || !arguments.output.empty()) {
      return std::nullopt;
    } else {
      arguments.output = argument;
    }
  }
  if (arguments.folder.empty() || arguments.output.empty()) return std::nullopt;
  if (arguments.historyCopies > 0 && arguments.largeCopyMegabytes == 0) return std::nullopt;
  return arguments;
}

// As bench/typing-bench.sh lays the folder out.
void pointHomeInto(const std::filesystem::path& folder) {
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},
      {"XDG_DATA_HOME", "data/share"},
      {"XDG_CONFIG_HOME", "data/config"},
      {"XDG_CACHE_HOME", "data/cache"},
      {"XDG_STATE_HOME", "data/state"},
      {"XDG_RUNTIME_DIR", "data/runtime"}};
  for (const auto& [name, below] : folders) setenv(name, (folder / below).c_str(), 1);
}

}  // namespace
}  // namespace mivora::bench

int main(int argc, char** argv) {
  using namespace mivora;
  using namespace mivora::bench;
  int usage = 2;
  const auto arguments = parse(argc, argv, usage);
  if (!arguments) {
    (usage == 0 ? std::cout : std::cerr) << kUsage;
    return usage;
  }
  if (!std::filesystem::is_directory(std::filesystem::path(arguments->folder) / "home")) {
    std::cerr << "no prepared home in " << arguments->folder
              << " (bench/typing-bench.sh prepare makes one)\n";
    return 2;
  }
  pointHomeInto(std::filesystem::absolute(arguments->folder));
  std::ofstream out(arguments->output);
  if (!out) {
    std::cerr << "cannot write " << arguments->output << '\n';
    return 2;
  }
  QCoreApplication application(argc, argv);
  QtMainLoop mainLoop;
  LiveServices::registerLiveSources(LiveServices::capabilities());
  std::unique_ptr<LauncherViewModel> viewModel;
  TypingReplay::Options options;
  options.rounds = arguments->rounds;
  std::vector<TypingRequest> requests = typingRequests();
  const bool largeCopy = arguments->largeCopyMegabytes > 0;
  if (largeCopy) {
    if (!keepLargeCopy(*LiveServices::store(), arguments->largeCopyMegabytes,
                       arguments->historyCopies)) {
      return 2;
    }
    requests.insert(requests.end(), kClipboardRequests.begin(), kClipboardRequests.end());
  }
  // The preparation blocks, so it runs off the main thread while the loop runs.
  std::cerr << "preparing the index and the sources…\n";
  ThreadPool::shared().submit([&] {
    prepareServices();
    mainLoop.post([&] {
      viewModel = makeViewModel(mainLoop);
      std::cerr << "typing " << requests.size() << " requests, " << options.rounds
                << " rounds\n";
      // The launcher's own start-up work gets the pause the evaluation mode gives it.
      mainLoop.postAfter(std::chrono::milliseconds(2000), [&] {
        std::make_shared<TypingReplay>(*viewModel, mainLoop, requests, options, out,
                                       [] { QCoreApplication::exit(0); })
            ->start();
      });
    });
  });
  const int status = QCoreApplication::exec();
  out.flush();
  if (largeCopy) LiveServices::store()->clearClipboardHistory();
  // Background jobs may still post to the main loop: end without unwinding the shared services.
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
