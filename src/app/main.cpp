#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/LauncherApplication.h"
#include "app/LiveEvalMode.h"
#include "core/diagnostics/LiveEvalArguments.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Fatal.h"
#include "platform/RotatingLogFile.h"

namespace {

void printUsage() {
  std::cout << "Usage: orvanta [--toggle] [--live-eval <input.jsonl> <output.json>]\n";
}

}  // namespace

int main(int argc, char** argv) {
  mivora::setFatalHandler(mivora::endingProcessHandler("orvanta"));
  // Failures the program gets past go to a small log a bug report can include, and to the
  // standard error only when asked for.
  mivora::FailureReport::shared().setLogOutput(
      [log = std::make_shared<mivora::RotatingLogFile>(
           mivora::RotatingLogFile::failureLogFile())](std::string_view line) {
        log->append(line);
      });
  if (const char* debug = std::getenv("ORVANTA_DEBUG"); debug != nullptr && *debug != '\0') {
    mivora::FailureReport::shared().setDebugOutput(&std::cerr);
  }

  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (const auto paths = mivora::LiveEval::arguments(arguments)) {
    mivora::runLiveEvalMode(argc, argv, *paths);
  }

  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    printUsage();
    return EXIT_SUCCESS;
  }
  return mivora::runLauncherApplication(argc, argv, /*toggle=*/first == "--toggle");
}
