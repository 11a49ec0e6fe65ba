#include "platform/linux/LinuxPermissionBackend.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/CalendarStore.h"
#include "platform/DefaultsStore.h"
#include "platform/Paths.h"
#include "platform/SupportedBrowsers.h"
#include "platform/linux/AccessibilityBusStatus.h"

namespace mivora {
namespace {

std::optional<std::string> readEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool isSet(const LinuxPermissionBackend::EnvironmentReader& environment, const char* name) {
  const auto value = environment(name);
  return value && !value->empty();
}

// The bus's status is read once, on first use, and kept up to date by its signals.
std::function<bool()> accessibilityBusStatus() {
  struct Lazy {
    std::once_flag made;
    std::unique_ptr<AccessibilityBusStatus> status;
  };
  return [lazy = std::make_shared<Lazy>()] {
    std::call_once(lazy->made, [&] { lazy->status = std::make_unique<AccessibilityBusStatus>(); });
    return lazy->status->isEnabled();
  };
}

// Calendar files are read without asking anyone: access is held while one can be read, in the
// standard places or below the folders the user added (as the settings file keeps them).
bool hasReadableCalendar() {
  const auto added = DefaultsReading::asStringList(
      platformDefault<DefaultsStore>()->value(std::string(CalendarStore::kFoldersSettingKey)));
  std::vector<std::filesystem::path> folders;
  if (added) folders.assign(added->begin(), added->end());
  return CalendarStore::shared()->hasReadableCalendar(folders);
}

LinuxPermissionBackend::Probes withSystemProbes(LinuxPermissionBackend::Probes probes) {
  if (!probes.environment) probes.environment = readEnvironment;
  if (!probes.accessibilityBusEnabled) probes.accessibilityBusEnabled = accessibilityBusStatus();
  if (!probes.calendarAccess) probes.calendarAccess = hasReadableCalendar;
  if (!probes.homeFolder) probes.homeFolder = paths::home;
  if (!probes.configFolder) probes.configFolder = paths::xdgConfigHome;
  if (!probes.runningApplications) {
    probes.runningApplications = [] { return InstalledApplications::shared()->running(); };
  }
  return probes;
}

}  // namespace

LinuxPermissionBackend::LinuxPermissionBackend(Probes probes)
    : probes_(withSystemProbes(std::move(probes))) {}

bool LinuxPermissionBackend::isGranted(Grant grant) const {
  switch (grant) {
    case Grant::userFolders:
      return canListHomeFolder();
    case Grant::windowControl:
      return hasWindowControl();
    case Grant::calendar:
      return probes_.calendarAccess();
    case Grant::screenCapture:
      return displaySession(probes_.environment) == DisplaySession::x11;
  }
  return false;
}

// Linux has no consent prompts for these grants: asking changes nothing.
bool LinuxPermissionBackend::requestGrant(Grant grant) { return isGranted(grant); }

std::vector<std::string> LinuxPermissionBackend::runningBrowsers() const {
  const auto running = probes_.runningApplications();
  std::vector<std::string> browsers;
  for (const auto& browser : supportedBrowsers()) {
    const bool isRunning = std::ranges::any_of(running, [&](const InstalledApplication& app) {
      return supportedBrowserFor(app.id, app.localizedName.value_or(app.name)) == &browser;
    });
    if (isRunning) browsers.emplace_back(browser.desktopId);
  }
  return browsers;
}

// Nothing to consent to: the session files are read like any other file of the user's.
bool LinuxPermissionBackend::mayAutomate(const std::string& browserId, bool /*mayAskUser*/) {
  const auto* browser = supportedBrowserWithId(browserId);
  if (browser == nullptr) return false;
  const auto folders =
      browserProfileFolders(*browser, probes_.homeFolder(), probes_.configFolder());
  return std::ranges::any_of(folders, [](const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    return !error;
  });
}

// TODO: show the matching page of the settings window once it exists.
void LinuxPermissionBackend::openSettingsPane(std::string_view /*anchor*/) {}

LinuxPermissionBackend::DisplaySession LinuxPermissionBackend::displaySession(
    const EnvironmentReader& environment) {
  const std::string sessionType = environment("XDG_SESSION_TYPE").value_or("");
  const bool wayland = sessionType == "wayland" || isSet(environment, "WAYLAND_DISPLAY");
  if (isSet(environment, "DISPLAY") && (sessionType == "x11" || !wayland)) {
    return DisplaySession::x11;
  }
  return wayland ? DisplaySession::wayland : DisplaySession::none;
}

bool LinuxPermissionBackend::hasWindowControl() const {
  // X11 lets every client read and switch the window list.
  if (displaySession(probes_.environment) == DisplaySession::x11) return true;
  return probes_.accessibilityBusEnabled();
}

bool LinuxPermissionBackend::canListHomeFolder() const {
  std::error_code error;
  std::filesystem::directory_iterator listing(probes_.homeFolder(), error);
  return !error;
}

}  // namespace mivora
