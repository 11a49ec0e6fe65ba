#include "core/shell/ObservedWorkspaces.h"

#include "core/capture/ActivityObserver.h"

namespace mivora {

std::optional<std::string> ObservedWorkspaces::workspace(const std::optional<std::string>& appName,
                                                         Date now,
                                                         std::chrono::seconds maxAge) const {
  const ActivityObserver* observer = ActivityObserver::sharedIfMade();
  if (observer == nullptr) return std::nullopt;
  return observer->workspace(appName, now, maxAge);
}

}  // namespace mivora
