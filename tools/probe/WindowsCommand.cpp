#include "app/context/LiveServices.h"
#include "core/sources/WindowCandidateProvider.h"
#include "platform/PermissionBackend.h"
#include "platform/WindowManager.h"
#include "probe/Commands.h"
#include "probe/ProbeJson.h"

namespace mivora::probe {

using nlohmann::json;

// The desktop's windows as the window manager lists them, whether window control is granted,
// and the window source's rows (tabs read through the accessibility bus). Read-only: the
// windows seen are not remembered.
json windowsCommand(const Arguments& arguments) {
  if (arguments.size() != 1 && (arguments.size() != 3 || arguments[1] != "--message-wait")) {
    throw UsageError("windows takes no arguments but --message-wait <ms>");
  }
  useMessageWait(arguments);
  json windows = json::array();
  for (const DesktopWindow& window : WindowManager::shared()->windows()) {
    windows.push_back({{"id", window.id},
                       {"applicationId", window.applicationId},
                       {"applicationName", window.applicationName},
                       {"processId", window.processId},
                       {"title", window.title}});
  }
  auto services = LiveServices::windowServices();
  services.recordObservations = [](auto) {};
  WindowCandidateProvider provider(services);
  const auto rows = provider.fetchCandidates(SearchIntent({}));
  json candidates = json::array();
  for (const SearchCandidate& candidate : *rows) candidates.push_back(toJson(candidate));
  return {{"windowControl",
           PermissionBackend::shared()->isGranted(PermissionBackend::Grant::windowControl)},
          {"windows", windows},
          {"candidates", candidates}};
}

}  // namespace mivora::probe
