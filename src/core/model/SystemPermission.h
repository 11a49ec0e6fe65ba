#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/EnumText.h"

namespace mivora {

// The system permissions the program depends on, with what the settings and first-run
// windows show of them, the test whether each is granted and the way to ask for it. The
// operating system holds the permissions; everything here reaches it through the shared
// `PermissionBackend`.
enum class SystemPermission {
  fullDiskAccess,
  accessibility,
  browserAutomation,
  calendar,
  screenRecording
};

template <>
struct EnumNames<SystemPermission> {
  static constexpr std::array<std::string_view, 5> names = {
      "fullDiskAccess", "accessibility", "browserAutomation", "calendar", "screenRecording"};
};

std::string_view title(SystemPermission permission);
std::string_view detail(SystemPermission permission);
// A symbol name ("folder.fill", …); the interface maps it to an icon of its theme.
std::string_view icon(SystemPermission permission);
// The permission's name as the Privacy & Permissions page shows it ("Open windows", …).
std::string_view systemName(SystemPermission permission);
// The anchor of the permission's settings page, as `openSettingsPane` takes it.
std::string_view settingsAnchor(SystemPermission permission);

// Full disk access and accessibility, in this order.
std::span<const SystemPermission> essentialPermissions();
// Browser automation, calendar and screen recording, in this order.
std::span<const SystemPermission> optionalPermissions();

// Any thread; never asks the user. Browser automation is granted when any running supported
// browser may be scripted; it makes one system query per browser until one answers yes.
bool isGranted(SystemPermission permission);
// Main thread. Asks for the permission, or opens its settings page where the system has no
// prompt or the prompt ended without it. Callers test `isGranted` again afterwards.
void request(SystemPermission permission);

// The full disk access test alone.
bool hasFullDiskAccess();
// The application ids of the supported browsers running now, in the supported-browser
// table's order.
std::vector<std::string> runningBrowsers();
// The anchors the launcher's permission rows open: where calendar folders are added (the
// calendar permission's own anchor) and where mail is set up.
inline constexpr std::string_view kCalendarFoldersAnchor = "Privacy_Calendars";
inline constexpr std::string_view kMailAnchor = "Mail";

// Main thread. Opens the settings page of a permission by its anchor ("Privacy_AllFiles", …,
// or one of the two above): through the opener the program installed, which shows Orvanta's
// own Settings window there (Linux has no settings page of its own for these), else through
// the permission backend.
void openSettingsPane(std::string_view anchor);
// Installs the opener `openSettingsPane` calls; nullptr puts the permission backend back.
// Main thread.
void setSettingsPaneOpener(std::function<void(std::string_view anchor)> opener);

}  // namespace mivora
