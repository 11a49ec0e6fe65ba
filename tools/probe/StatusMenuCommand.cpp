#include <algorithm>

#include "core/model/SystemPermission.h"
#include "core/shell/StatusMenuModel.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

// The status item's menu as it would open now: the permission warning from the real checks,
// the other warnings from the options.
json statusMenuCommand(const Arguments& arguments) {
  StatusMenuModel menu(/*updaterAvailable=*/arguments.end() !=
                       std::find(arguments.begin(), arguments.end(), "--updater"));
  StatusMenuModel::State state;
  state.isGranted = [](SystemPermission permission) { return isGranted(permission); };
  if (const auto reason = option(arguments, "--local-ai-failed")) {
    state.localAI = LocalAIStatus::notWorking(*reason);
  }
  state.availableVersion = option(arguments, "--update");
  menu.refresh(state);
  json items = json::array();
  for (const StatusMenuModel::Item& item : menu.items()) {
    if (item.isHidden) continue;
    if (item.isSeparator()) {
      items.push_back("—");
      continue;
    }
    json entry = {{"title", item.title}};
    if (!item.keyEquivalent.empty()) entry["key"] = "Ctrl+" + item.keyEquivalent;
    if (!item.systemImage.empty()) entry["image"] = item.systemImage;
    items.push_back(std::move(entry));
  }
  return {{"items", items}};
}

}  // namespace mivora::probe
