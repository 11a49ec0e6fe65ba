#include "platform/LanguageModelService.h"

#include <mutex>

#include "platform/linux/UnavailableLanguageModelService.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<LanguageModelService>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<LanguageModelService> service =
      std::make_shared<UnavailableLanguageModelService>();
  return service;
}

}  // namespace

std::shared_ptr<LanguageModelService> LanguageModelService::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void LanguageModelService::setShared(std::shared_ptr<LanguageModelService> service) {
  std::lock_guard lock(serviceMutex);
  installedService() =
      service ? std::move(service) : std::make_shared<UnavailableLanguageModelService>();
}

}  // namespace mivora
