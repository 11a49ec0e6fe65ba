#include "platform/DocumentText.h"

#include <mutex>

#include "platform/linux/LinuxDocumentText.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<DocumentText>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<DocumentText> service = std::make_shared<LinuxDocumentText>();
  return service;
}

}  // namespace

std::shared_ptr<DocumentText> DocumentText::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void DocumentText::setShared(std::shared_ptr<DocumentText> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<LinuxDocumentText>();
}

}  // namespace mivora
