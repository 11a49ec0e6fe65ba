#include "core/shell/ObservedWorkspaces.h"

#include <utility>

#include "core/capture/ActivityObserver.h"

namespace mivora {

ObservedWorkspaces::ObservedWorkspaces(ObserverLookup observer) : observer_(std::move(observer)) {}

std::optional<std::string> ObservedWorkspaces::workspace(const std::optional<std::string>& appName,
                                                         Date now,
                                                         std::chrono::seconds maxAge) const {
  const ActivityObserver* observer = observer_ ? observer_() : nullptr;
  if (observer == nullptr) return std::nullopt;
  return observer->workspace(appName, now, maxAge);
}

}  // namespace mivora
