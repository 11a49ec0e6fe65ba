#include "platform/ShortcutRunner.h"

#include <mutex>

#include "platform/linux/UnavailableShortcutRunner.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<ShortcutRunner>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<ShortcutRunner> service = std::make_shared<UnavailableShortcutRunner>();
  return service;
}

}  // namespace

std::shared_ptr<ShortcutRunner> ShortcutRunner::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void ShortcutRunner::setShared(std::shared_ptr<ShortcutRunner> service) {
  std::lock_guard lock(serviceMutex);
  installedService() =
      service ? std::move(service) : std::make_shared<UnavailableShortcutRunner>();
}

}  // namespace mivora
