#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

#include "app/LauncherApplication.h"
#include "app/LiveEvalMode.h"
#include "core/application/CommandLine.h"
#include "core/diagnostics/LiveEvalArguments.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Fatal.h"
#include "platform/RotatingLogFile.h"

namespace {

constexpr int kUsageStatus = 2;

// Failures the program gets past go to a small log a bug report can include, and to the
// standard error for the areas ORVANTA_DEBUG names ("all", or "mail,index").
void routeFailures() {
  mivora::FailureReport::shared().setLogOutput(
      [log = std::make_shared<mivora::RotatingLogFile>(
           mivora::RotatingLogFile::failureLogFile())](std::string_view line) {
        log->append(line);
      });
  const char* debug = std::getenv("ORVANTA_DEBUG");
  const auto areas = mivora::DebugAreas::parse(debug != nullptr ? debug : "");
  if (!areas.coversNothing()) mivora::FailureReport::shared().setDebugOutput(&std::cerr, areas);
}

}  // namespace

int main(int argc, char** argv) {
  mivora::setFatalHandler(mivora::endingProcessHandler("orvanta"));
  routeFailures();

  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (const auto paths = mivora::LiveEval::arguments(arguments)) {
    mivora::runLiveEvalMode(argc, argv, *paths);
  }

  using Action = mivora::CommandLine::Action;
  const mivora::CommandLine command = mivora::CommandLine::parse(arguments);
  switch (command.action) {
    case Action::help:
      std::cout << mivora::CommandLine::usage();
      return EXIT_SUCCESS;
    case Action::version:
      std::cout << mivora::CommandLine::versionLine() << '\n';
      return EXIT_SUCCESS;
    case Action::mistake:
      std::cerr << "orvanta: " << command.mistake << "\n\n" << mivora::CommandLine::usage();
      return kUsageStatus;
    case Action::start:
    case Action::toggle:
      break;
  }
  // The toolkit would abort with a core dump instead.
  if (const auto missing = command.missingDisplay(
          [](const char* name) -> const char* { return std::getenv(name); })) {
    std::cerr << *missing << '\n';
    return EXIT_FAILURE;
  }
  return mivora::runLauncherApplication(argc, argv, /*toggle=*/command.action == Action::toggle);
}
