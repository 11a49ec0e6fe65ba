#include "core/files/ThumbnailMaker.h"

#include <mutex>

#include "core/files/NullThumbnailMaker.h"

namespace mivora {
namespace {

std::mutex makerMutex;
std::shared_ptr<ThumbnailMaker>& installedMaker() {  // guarded by makerMutex
  static std::shared_ptr<ThumbnailMaker> maker = std::make_shared<NullThumbnailMaker>();
  return maker;
}

}  // namespace

std::shared_ptr<ThumbnailMaker> ThumbnailMaker::shared() {
  std::lock_guard lock(makerMutex);
  return installedMaker();
}

void ThumbnailMaker::setShared(std::shared_ptr<ThumbnailMaker> maker) {
  std::lock_guard lock(makerMutex);
  installedMaker() = maker ? std::move(maker) : std::make_shared<NullThumbnailMaker>();
}

}  // namespace mivora
