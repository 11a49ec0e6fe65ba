#include "core/files/RecentActivitySource.h"

#include <mutex>

#include "core/files/NoRecentActivity.h"

namespace mivora {
namespace {

std::mutex sourceMutex;
std::shared_ptr<RecentActivitySource>& installedSource() {  // guarded by sourceMutex
  static std::shared_ptr<RecentActivitySource> source = std::make_shared<NoRecentActivity>();
  return source;
}

}  // namespace

std::shared_ptr<RecentActivitySource> RecentActivitySource::shared() {
  std::lock_guard lock(sourceMutex);
  return installedSource();
}

void RecentActivitySource::setShared(std::shared_ptr<RecentActivitySource> source) {
  std::lock_guard lock(sourceMutex);
  installedSource() = source ? std::move(source) : std::make_shared<NoRecentActivity>();
}

}  // namespace mivora
