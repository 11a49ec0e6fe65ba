#include "core/model/SystemPermission.h"

#include <array>
#include <memory>
#include <optional>

#include "core/model/UserSettings.h"
#include "platform/PermissionBackend.h"

namespace mivora {
namespace {

struct PermissionText {
  std::string_view systemName;
  std::string_view title;
  std::string_view detail;
  std::string_view icon;
  std::string_view anchor;
};

constexpr std::array<PermissionText, enumCount<SystemPermission>()> kPermissionTexts = {{
    {"Files in your home folder", "Files in your home folder",
     "Search Desktop, Documents, Downloads, mail folders and browser history.", "folder.fill",
     "Privacy_AllFiles"},
    {"Open windows", "Open windows", "Find and switch to any open window or document.",
     "macwindow.on.rectangle", "Privacy_Accessibility"},
    {"Browser tabs", "Browser tabs",
     "Search and jump to open tabs in Firefox, Chrome, Chromium and others.", "safari.fill",
     "Privacy_Automation"},
    {"Calendar", "Calendar", "Connect files and pages to your meetings.", "calendar",
     "Privacy_Calendars"},
    {"Visible content", "Visible content",
     "Remember text you saw on screen, when that's turned on in Search.", "eye.fill",
     "Privacy_ScreenCapture"},
}};

constexpr std::array kEssential = {SystemPermission::fullDiskAccess,
                                   SystemPermission::accessibility};
constexpr std::array kOptional = {SystemPermission::browserAutomation, SystemPermission::calendar,
                                  SystemPermission::screenRecording};

const PermissionText& textOf(SystemPermission permission) {
  return kPermissionTexts[static_cast<std::size_t>(permission)];
}

// The system grant behind a permission; browser automation is asked per browser instead.
std::optional<PermissionBackend::Grant> grantOf(SystemPermission permission) {
  switch (permission) {
    case SystemPermission::fullDiskAccess:
      return PermissionBackend::Grant::userFolders;
    case SystemPermission::accessibility:
      return PermissionBackend::Grant::windowControl;
    case SystemPermission::calendar:
      return PermissionBackend::Grant::calendar;
    case SystemPermission::screenRecording:
      return PermissionBackend::Grant::screenCapture;
    case SystemPermission::browserAutomation:
      break;
  }
  return std::nullopt;
}

// The program's opener of its own settings, when it installed one. Main thread.
std::function<void(std::string_view)>& installedOpener() {
  static std::function<void(std::string_view)> opener;
  return opener;
}

bool anyBrowserMayBeAutomated(PermissionBackend& backend) {
  for (const auto& browser : backend.runningBrowsers()) {
    if (backend.mayAutomate(browser, /*mayAskUser=*/false)) return true;
  }
  return false;
}

// One consent prompt at a time, in the table's order; the answers are read later through
// `isGranted`.
void askEachBrowser(PermissionBackend& backend) {
  const auto browsers = backend.runningBrowsers();
  if (browsers.empty()) {
    openSettingsPane(settingsAnchor(SystemPermission::browserAutomation));
    return;
  }
  for (const auto& browser : browsers) backend.mayAutomate(browser, /*mayAskUser=*/true);
}

}  // namespace

std::string_view title(SystemPermission permission) { return textOf(permission).title; }
std::string_view detail(SystemPermission permission) { return textOf(permission).detail; }
std::string_view icon(SystemPermission permission) { return textOf(permission).icon; }
std::string_view systemName(SystemPermission permission) { return textOf(permission).systemName; }
std::string_view settingsAnchor(SystemPermission permission) { return textOf(permission).anchor; }

std::span<const SystemPermission> essentialPermissions() { return kEssential; }
std::span<const SystemPermission> optionalPermissions() { return kOptional; }

bool isGranted(SystemPermission permission) {
  const auto backend = PermissionBackend::shared();
  if (const auto grant = grantOf(permission)) return backend->isGranted(*grant);
  return anyBrowserMayBeAutomated(*backend);
}

void request(SystemPermission permission) {
  const auto backend = PermissionBackend::shared();
  switch (permission) {
    case SystemPermission::fullDiskAccess:
      // The system has no prompt for it: the user grants it in the settings.
      openSettingsPane(settingsAnchor(permission));
      return;
    case SystemPermission::browserAutomation:
      askEachBrowser(*backend);
      return;
    case SystemPermission::calendar:
      // The calendar context is switched on even when access is then refused.
      UserSettings::shared()->setCalendarContextEnabled(true);
      break;
    case SystemPermission::accessibility:
    case SystemPermission::screenRecording:
      break;
  }
  if (!backend->requestGrant(*grantOf(permission))) openSettingsPane(settingsAnchor(permission));
}

bool hasFullDiskAccess() { return isGranted(SystemPermission::fullDiskAccess); }

std::vector<std::string> runningBrowsers() {
  return PermissionBackend::shared()->runningBrowsers();
}

void openSettingsPane(std::string_view anchor) {
  if (const auto& opener = installedOpener()) {
    opener(anchor);
    return;
  }
  PermissionBackend::shared()->openSettingsPane(anchor);
}

void setSettingsPaneOpener(std::function<void(std::string_view anchor)> opener) {
  installedOpener() = std::move(opener);
}

}  // namespace mivora
