#include "app/LiveEvalMode.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/context/LiveContextualSearchSetup.h"
#include "app/context/LiveServices.h"
#include "core/model/MivoraDataStore.h"
#include "core/browser/BrowserTabService.h"
#include "core/browser/VisitedSites.h"
#include "core/diagnostics/LiveEvalRun.h"
#include "core/diagnostics/ViewModelLauncher.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/FileSearchCapability.h"
#include "core/intelligence/CodeSearchCapability.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/CalendarContext.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/model/UserSettings.h"
#include "core/understanding/planning/IntentRouter.h"
#include "platform/qt/QtMainLoop.h"

namespace mivora {
namespace {

// A calendar file read in more time than this (a 256 MB one takes about 20 s) leaves the first
// requests to meet the calendars as they are.
constexpr std::chrono::milliseconds kCalendarsReadBound{60000};

LiveEval::Environment evaluationEnvironment(QtMainLoop& mainLoop) {
  LiveEval::Environment environment;
  environment.mainLoop = &mainLoop;
  environment.clock = Clock::shared();
  environment.runInBackground = [](std::function<void()> job) {
    ThreadPool::shared().submit(std::move(job));
  };
  // Queries must meet the whole index, not the folder scan of a crawl still running; so the
  // crawl this preparation starts is awaited before the launcher (whose own start-up would
  // otherwise start it and not wait) exists.
  environment.preparations = {[] { LiveServices::files().prepareIndex(); }};
  environment.makeLauncher = [&mainLoop]() -> std::unique_ptr<EvaluatedLauncher> {
    return ViewModelLauncher::headless(LiveServices::launcher(mainLoop),
                                       LiveContextualSearchSetup::launcherSearch(),
                                       LiveServices::shell());
  };
  environment.warmUps = {
      [] { LiveServices::browserTabs().prefetch(); },
      [] { LiveServices::visitedSites().sites(); },
      [] { LiveServices::applications()->warmCache(); },
      [] { LiveServices::clipboard()->fetchCandidates(); },
      // The first calendar request meets the calendars read, as a launcher running for a
      // while does.
      [] {
        if (UserSettings::shared()->calendarContextEnabled()) {
          LiveServices::calendar().waitUntilRead(kCalendarsReadBound);
        }
      },
      [] { LiveServices::files().prepareIndex(); },
      [] { LiveServices::intentRouter()->prepareEmbeddings(); },
  };
  environment.errors = &std::cerr;
  return environment;
}

}  // namespace

void runLiveEvalMode(int argc, char** argv, const LiveEval::Paths& paths) {
  QCoreApplication application(argc, argv);
  QtMainLoop mainLoop;
  // Before the crawl, as at a desktop start: the file index may take the last space on the disk
  // they share, which the index gets past and the records store could not.
  LiveServices::store();
  // The run is started from a terminal: a crawl that waits for another one says so there.
  LiveServices::tellCrawlWaitsOn(&std::cerr);
  LiveServices::registerLiveSources(LiveServices::capabilities());
  int status = LiveEval::kExitSuccess;
  mainLoop.post([&] {
    LiveEval::run(paths, evaluationEnvironment(mainLoop), [&status](int exitStatus) {
      status = exitStatus;
      QCoreApplication::exit(exitStatus);
    });
  });
  QCoreApplication::exec();
  LiveServices::store()->emptyLog();
  // A settings change still waiting for another writer's lock is written, or said.
  UserSettings::shared()->finishWrites();
  // After the report, which keeps its own form: what the run got past without telling. A run
  // that ended on a failure of its own without any other says only what went wrong.
  const FailureReport& failures = FailureReport::shared();
  if (status == LiveEval::kExitSuccess || !failures.counts().empty()) {
    failures.writeCounts(std::cerr);
  }
  // Background jobs of the launcher may still run and post to the main loop, so the process
  // ends here without unwinding the loop or the shared services from under them.
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace mivora
