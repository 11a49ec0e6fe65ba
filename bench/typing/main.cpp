// The typing benchmark's program: the launcher view model over the program's own services, as
// the evaluation mode builds it, on the home that HOME and the XDG folders name. It waits for
// the file index (an index left there is brought up to date first), warms the sources up as the
// launcher's start does, then replays the fixed requests (typing/TypingRequests.h) keystroke by
// keystroke and writes one JSON line per keystroke (typing/TypingReplay.h).
//
// usage: mivora_typing_bench <output.jsonl> [--rounds N]
// Run it through bench/typing-bench.sh, which points HOME and the XDG folders at a generated
// home and summarises the lines.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/context/LiveContextualSearchSetup.h"
#include "app/context/LiveServices.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/files/FileCandidateProvider.h"
#include "core/runtime/ThreadPool.h"
#include "core/shell/LauncherHooks.h"
#include "core/sources/ApplicationCandidateProvider.h"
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

int rounds(int argc, char** argv) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") return std::max(1, std::atoi(argv[i + 1]));
  }
  return 3;
}

}  // namespace
}  // namespace mivora::bench

int main(int argc, char** argv) {
  using namespace mivora;
  using namespace mivora::bench;
  if (argc < 2) {
    std::cerr << "usage: mivora_typing_bench <output.jsonl> [--rounds N]\n";
    return 2;
  }
  std::ofstream out(argv[1]);
  if (!out) {
    std::cerr << "cannot write " << argv[1] << '\n';
    return 2;
  }
  QCoreApplication application(argc, argv);
  QtMainLoop mainLoop;
  LiveServices::registerLiveSources(LiveServices::capabilities());
  std::unique_ptr<LauncherViewModel> viewModel;
  TypingReplay::Options options;
  options.rounds = rounds(argc, argv);
  // The preparation blocks, so it runs off the main thread while the loop runs.
  std::cerr << "preparing the index and the sources…\n";
  ThreadPool::shared().submit([&] {
    prepareServices();
    mainLoop.post([&] {
      viewModel = makeViewModel(mainLoop);
      std::cerr << "typing " << typingRequests().size() << " requests, " << options.rounds
                << " rounds\n";
      // The launcher's own start-up work gets the pause the evaluation mode gives it.
      mainLoop.postAfter(std::chrono::milliseconds(2000), [&] {
        std::make_shared<TypingReplay>(*viewModel, mainLoop, typingRequests(), options, out,
                                       [] { QCoreApplication::exit(0); })
            ->start();
      });
    });
  });
  const int status = QCoreApplication::exec();
  out.flush();
  // Background jobs may still post to the main loop: end without unwinding the shared services.
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
