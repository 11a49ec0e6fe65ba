#include "platform/ExtendedAttributes.h"

#include <mutex>

#include "platform/linux/XattrExtendedAttributes.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<ExtendedAttributes>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<ExtendedAttributes> service = std::make_shared<XattrExtendedAttributes>();
  return service;
}

}  // namespace

std::shared_ptr<ExtendedAttributes> ExtendedAttributes::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void ExtendedAttributes::setShared(std::shared_ptr<ExtendedAttributes> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<XattrExtendedAttributes>();
}

}  // namespace mivora
