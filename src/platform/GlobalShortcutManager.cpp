#include "platform/GlobalShortcutManager.h"

#include <iostream>
#include <mutex>

#include "platform/linux/NullGlobalShortcut.h"
#include "platform/linux/X11GlobalShortcut.h"

namespace mivora {
namespace {

std::shared_ptr<GlobalShortcutManager> systemManager(MainLoop& mainLoop) {
  if (auto x11 = X11GlobalShortcut::connect(mainLoop, std::cout)) return x11;
  return std::make_shared<NullGlobalShortcut>(std::cout);
}

std::mutex managerMutex;
std::shared_ptr<GlobalShortcutManager>& installedManager() {  // guarded by managerMutex
  static std::shared_ptr<GlobalShortcutManager> manager;
  return manager;
}

}  // namespace

std::shared_ptr<GlobalShortcutManager> GlobalShortcutManager::shared(MainLoop& mainLoop) {
  std::lock_guard lock(managerMutex);
  auto& manager = installedManager();
  if (!manager) manager = systemManager(mainLoop);
  return manager;
}

void GlobalShortcutManager::setShared(std::shared_ptr<GlobalShortcutManager> manager) {
  std::lock_guard lock(managerMutex);
  installedManager() = std::move(manager);
}

}  // namespace mivora
