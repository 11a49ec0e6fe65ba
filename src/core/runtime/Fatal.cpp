#include "core/runtime/Fatal.h"

#include <mutex>
#include <utility>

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

}  // namespace mivora
