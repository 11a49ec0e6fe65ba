#include "core/shell/StatusMenuModel.h"

#include "core/model/KeyHint.h"

namespace mivora {
namespace {

constexpr const char* kWarningImage = "exclamationmark.triangle.fill";

// Names the missing permissions as the Privacy & Permissions page does: Linux has no list of
// grants to switch on, only things Orvanta can or cannot reach.
std::string missingPermissionsTitle(const std::vector<SystemPermission>& missing) {
  std::string names;
  for (const SystemPermission permission : missing) {
    if (!names.empty()) names += " and ";
    names += "\u201c" + std::string(systemName(permission)) + "\u201d";
  }
  return names + (missing.size() == 1 ? " isn\u2019t" : " aren\u2019t") +
         " available \u2014 Fix\u2026";
}

}  // namespace

StatusMenuModel::StatusMenuModel(bool updaterAvailable, std::string_view hotkeyName) {
  items_ = {
      {"", Command::openPermissionsSettings, "", kWarningImage, /*isHidden=*/true},
      {"Local AI isn't working — Fix…", Command::openSearchSettings, "", kWarningImage, true},
      {"", Command::checkForUpdates, "", "arrow.down.circle.fill", true},
      {"Toggle Orvanta (" + KeyHint::hotkeyText(hotkeyName) + ")", Command::toggleLauncher, "", "",
       false},
      {},
      {"Settings...", Command::openSettings, ",", "", false},
      {"Privacy & Permissions…", Command::openPermissionsSettings, "", "", false},
      {"Check for Updates…", Command::checkForUpdates, "", "", !updaterAvailable},
      {"Export Search History for Evaluation…", Command::exportSearchHistory, "", "", false},
      {},
      {"Quit Orvanta", Command::quit, "q", "", false},
  };
}

void StatusMenuModel::refresh(const State& state) {
  std::vector<SystemPermission> missing;
  for (const SystemPermission permission : essentialPermissions()) {
    if (!state.isGranted || !state.isGranted(permission)) missing.push_back(permission);
  }
  Item& permissionWarning = items_[kPermissionWarning];
  permissionWarning.isHidden = missing.empty();
  if (!missing.empty()) permissionWarning.title = missingPermissionsTitle(missing);

  items_[kLocalAIWarning].isHidden = state.localAI.state != LocalAIStatus::State::notWorking;

  Item& update = items_[kUpdateItem];
  update.isHidden = !state.availableVersion.has_value();
  update.title = "Orvanta " + state.availableVersion.value_or("") + " is available — Install…";
}

}  // namespace mivora
