#include "platform/UpdateFramework.h"

#include <mutex>

namespace mivora {
namespace {

std::mutex sharedMutex;

std::shared_ptr<UpdateFramework>& sharedInstance() {
  static std::shared_ptr<UpdateFramework> instance;  // guarded by sharedMutex
  return instance;
}

}  // namespace

std::shared_ptr<UpdateFramework> UpdateFramework::shared() {
  std::lock_guard lock(sharedMutex);
  auto& instance = sharedInstance();
  if (!instance) instance = std::make_shared<NoUpdateFramework>();
  return instance;
}

void UpdateFramework::setShared(std::shared_ptr<UpdateFramework> framework) {
  std::lock_guard lock(sharedMutex);
  sharedInstance() = std::move(framework);
}

}  // namespace mivora
