#include "platform/EmbeddingProvider.h"

#include <mutex>

#include "platform/linux/UnavailableEmbeddingProvider.h"

namespace mivora {
namespace {

std::mutex providerMutex;
std::shared_ptr<EmbeddingProvider>& installedProvider() {  // guarded by providerMutex
  static std::shared_ptr<EmbeddingProvider> provider =
      std::make_shared<UnavailableEmbeddingProvider>();
  return provider;
}

}  // namespace

std::shared_ptr<EmbeddingProvider> EmbeddingProvider::shared() {
  std::lock_guard lock(providerMutex);
  return installedProvider();
}

void EmbeddingProvider::setShared(std::shared_ptr<EmbeddingProvider> provider) {
  std::lock_guard lock(providerMutex);
  installedProvider() =
      provider ? std::move(provider) : std::make_shared<UnavailableEmbeddingProvider>();
}

}  // namespace mivora
