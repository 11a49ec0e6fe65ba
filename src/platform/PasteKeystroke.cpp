#include "platform/PasteKeystroke.h"

#include <mutex>

#include "platform/linux/XTestPasteKeystroke.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<PasteKeystroke>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<PasteKeystroke> service = std::make_shared<XTestPasteKeystroke>();
  return service;
}

}  // namespace

std::shared_ptr<PasteKeystroke> PasteKeystroke::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void PasteKeystroke::setShared(std::shared_ptr<PasteKeystroke> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<XTestPasteKeystroke>();
}

}  // namespace mivora
