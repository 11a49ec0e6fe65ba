#include "platform/Trash.h"

#include <mutex>

#include "platform/linux/FreedesktopTrash.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<Trash>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<Trash> service = std::make_shared<FreedesktopTrash>();
  return service;
}

}  // namespace

std::shared_ptr<Trash> Trash::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void Trash::setShared(std::shared_ptr<Trash> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<FreedesktopTrash>();
}

}  // namespace mivora
