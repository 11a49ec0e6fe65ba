#include "core/runtime/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "core/runtime/FailureReport.h"

namespace mivora {
namespace {

std::mutex handlerMutex;
FatalHandler installedHandler;  // guarded by handlerMutex

}  // namespace

FatalHandler setFatalHandler(FatalHandler handler) {
  std::lock_guard lock(handlerMutex);
  return std::exchange(installedHandler, std::move(handler));
}

void fatal(const std::string& message) {
  FatalHandler handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = installedHandler;
  }
  if (handler) handler(message);
  throw FatalError(message);
}

FatalHandler endingProcessHandler(std::string program) {
  return [program = std::move(program)](const std::string& message) {
    // Standard error is seen by nobody when the program was started from the desktop's menu.
    FailureReport::shared().note(kFatalReportName, message);
    std::cerr << program << ": " << message << '\n';
    // Nothing else is flushed at exit: `std::_Exit` skips it along with the destructors.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  };
}

}  // namespace mivora
