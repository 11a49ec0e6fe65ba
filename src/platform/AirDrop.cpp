#include "platform/AirDrop.h"

#include <mutex>

#include "platform/linux/UnavailableAirDrop.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<AirDrop>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<AirDrop> service = std::make_shared<UnavailableAirDrop>();
  return service;
}

}  // namespace

std::shared_ptr<AirDrop> AirDrop::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void AirDrop::setShared(std::shared_ptr<AirDrop> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<UnavailableAirDrop>();
}

}  // namespace mivora
