#include "core/sources/SystemActionExecutor.h"


#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "platform/Trash.h"

namespace mivora {
namespace {

constexpr std::string_view kFailureComponent = "system actions";
constexpr std::string_view kNoWifiText = "No Wi-Fi interface found on this computer";

constexpr std::string_view kInterfaceSchema = "org.gnome.desktop.interface";
constexpr std::string_view kDarkScheme = "'prefer-dark'";
constexpr std::string_view kDefaultScheme = "'default'";

// The file choosers whose hidden-file setting is switched: GTK 4's (read by GNOME Files) and
// GTK 3's, each only where its schema is installed.
constexpr std::array<std::string_view, 2> kFileChooserSchemas = {
    "org.gtk.gtk4.Settings.FileChooser", "org.gtk.Settings.FileChooser"};

// The notification settings of each desktop, tried in this order: program and page.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kNotificationSettings = {{
    {"gnome-control-center", "notifications"},
    {"systemsettings", "kcm_notifications"},
}};

// One field of a terse nmcli line, from `position` to the next unescaped colon, unescaped;
// `position` is left after that colon (or at the end).
std::string nextTerseField(std::string_view line, std::size_t& position) {
  std::string field;
  while (position < line.size()) {
    const char c = line[position++];
    if (c == ':') return field;
    if (c == '\\' && position < line.size()) {
      field += line[position++];
      continue;
    }
    field += c;
  }
  return field;
}

// nmcli's exit status when NetworkManager does not answer.
constexpr int kNmcliServiceNotRunning = 8;

// What each toggle does, as "Couldn't …" completes it.
constexpr std::array<std::string_view, enumCount<SystemToggle>()> kToggleDeeds = {
    "switch Dark Mode",          "turn Wi-Fi on",
    "turn Wi-Fi off",            "open notification settings",
    "put the computer to sleep", "lock the screen",
    "empty the Trash",           "show hidden files",
    "hide hidden files",         "open Mail in Settings",
    "open Calendar in Settings"};

// The program a run is about: the one `setsid --fork` starts, else the first argument.
std::string_view programOf(const std::vector<std::string>& arguments) {
  if (arguments.size() > 2 && arguments[0] == "setsid") return arguments[2];
  return arguments.front();
}

}  // namespace

std::string SystemActionExecutor::causeOf(const std::vector<std::string>& arguments,
                                          const ProcessRunner::Result& result) {
  const std::string program(programOf(arguments));
  if (!result.launched) return program + " is not installed";
  if (result.timedOut) {
    return program + " did not end within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kToolTimeout).count()) +
           " seconds";
  }
  if (result.exitStatus == kNmcliServiceNotRunning && program == "nmcli") {
    return "NetworkManager is not running";
  }
  if (result.exitStatus) return program + " exited with status " + std::to_string(*result.exitStatus);
  return program + " was ended by signal " + std::to_string(result.signal.value_or(0));
}

SystemActionExecutor::SystemActionExecutor(Services services) : services_(std::move(services)) {}

SystemActionExecutor::Services SystemActionExecutor::standard(
    Platform platform, std::shared_ptr<UserSettings> settings) {
  auto permissions = platform.permissions;
  return {
      .runner = std::move(platform.runner),
      .permissions = permissions,
      .emptyTrash = [trash = std::move(platform.trash)] { return trash->empty(); },
      .askCalendarAccess =
          [permissions, settings] {
            // The calendar context is switched on even when no calendar can be read yet.
            settings->setCalendarContextEnabled(true);
            if (!permissions->requestGrant(PermissionBackend::Grant::calendar)) {
              openSettingsPane(kCalendarFoldersAnchor);
            }
          },
      .showMailSettings =
          [settings] {
            settings->setMailEnabled(true);
            openSettingsPane(kMailAnchor);
          },
  };
}

std::string SystemActionExecutor::failureText(SystemToggle toggle, std::string_view cause) {
  return "Couldn\u2019t " + std::string(kToggleDeeds[static_cast<std::size_t>(toggle)]) + ": " +
         std::string(cause);
}

SystemActionExecutor::Result SystemActionExecutor::perform(SystemToggle toggle) {
  lastCause_.clear();
  switch (toggle) {
    case SystemToggle::toggleDarkMode:
      return doneOrFailed(toggle, toggleDarkMode(), "Toggled Dark Mode");
    case SystemToggle::wifiOn:
      return switchWifi(toggle, true);
    case SystemToggle::wifiOff:
      return switchWifi(toggle, false);
    case SystemToggle::doNotDisturb:
      return doneOrFailed(toggle, openNotificationSettings(), "Opened notification settings");
    case SystemToggle::sleep:
      return doneOrFailed(toggle, ranCleanly({"systemctl", "suspend"}), "Sleeping");
    case SystemToggle::lockScreen:
      return doneOrFailed(toggle, ranCleanly({"loginctl", "lock-session"}), "Locking screen");
    case SystemToggle::emptyTrash:
      if (services_.emptyTrash()) return done("Emptied Trash");
      return failed(toggle, "some items could not be deleted");
    case SystemToggle::showHiddenFiles:
      return doneOrFailed(toggle, setHiddenFilesShown(true), "Showing hidden files");
    case SystemToggle::hideHiddenFiles:
      return doneOrFailed(toggle, setHiddenFilesShown(false), "Hiding hidden files");
    case SystemToggle::allowFullDiskAccess:
      services_.showMailSettings();
      return done("Opened Mail in Settings");
    case SystemToggle::allowCalendarAccess:
      services_.askCalendarAccess();
      return done("Checking calendar access");
  }
  return failed(toggle, "it is not known");
}

SystemActionExecutor::Result SystemActionExecutor::doneOrFailed(SystemToggle toggle,
                                                                bool succeeded,
                                                                std::string_view text) {
  if (succeeded) return done(text);
  return {failureText(toggle, lastCause_), false};
}

std::optional<std::string> SystemActionExecutor::run(const std::vector<std::string>& arguments) {
  ProcessRunner::Result result = runTool(arguments);
  if (!result.launched || !text::isValidUtf8(result.output)) return std::nullopt;
  return std::move(result.output);
}

std::optional<std::string> SystemActionExecutor::parseWifiDevice(std::string_view listing) {
  std::size_t lineStart = 0;
  while (lineStart < listing.size()) {
    std::size_t lineEnd = listing.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = listing.size();
    const std::string_view line = listing.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    std::size_t position = 0;
    std::string device = nextTerseField(line, position);
    const std::string type = nextTerseField(line, position);
    if (type == "wifi" && !device.empty()) return device;
  }
  return std::nullopt;
}

ProcessRunner::Result SystemActionExecutor::runTool(const std::vector<std::string>& arguments) {
  return services_.runner->run(arguments, {.timeout = kToolTimeout});
}

// Runs the tool and notes in the failure report when it did not start, end in time and exit
// with status 0.
bool SystemActionExecutor::ranCleanly(const std::vector<std::string>& arguments) {
  const ProcessRunner::Result result = runTool(arguments);
  if (result.succeeded()) return true;
  return noteFailure(arguments, result);
}

// Keeps the cause for the answer and notes it in the failure report; always false.
bool SystemActionExecutor::noteFailure(const std::vector<std::string>& arguments,
                                       const ProcessRunner::Result& result) {
  lastCause_ = causeOf(arguments, result);
  FailureReport::shared().note(kFailureComponent, lastCause_);
  return false;
}

bool SystemActionExecutor::toggleDarkMode() {
  const std::vector<std::string> read = {"gsettings", "get", std::string(kInterfaceSchema),
                                         "color-scheme"};
  const ProcessRunner::Result current = runTool(read);
  if (!current.succeeded()) return noteFailure(read, current);
  const bool isDark = text::trimmedWhitespace(current.output) == kDarkScheme;
  return ranCleanly({"gsettings", "set", std::string(kInterfaceSchema), "color-scheme",
                     std::string(isDark ? kDefaultScheme : kDarkScheme)});
}

SystemActionExecutor::Result SystemActionExecutor::switchWifi(SystemToggle toggle, bool on) {
  const std::vector<std::string> list = {"nmcli", "-t", "-f", "DEVICE,TYPE", "device"};
  const ProcessRunner::Result listing = runTool(list);
  if (!listing.succeeded()) {
    noteFailure(list, listing);
    return {failureText(toggle, lastCause_), false};
  }
  if (!parseWifiDevice(listing.output)) return {std::string(kNoWifiText), false};
  const bool switched = ranCleanly({"nmcli", "radio", "wifi", on ? "on" : "off"});
  return doneOrFailed(toggle, switched, on ? "Wi-Fi on" : "Wi-Fi off");
}

// Starts the first notification settings program that is installed, in its own session so
// that it outlives this call and the time-out.
bool SystemActionExecutor::openNotificationSettings() {
  for (const auto& [program, page] : kNotificationSettings) {
    const ProcessRunner::Result found = runTool({"which", std::string(program)});
    if (!found.succeeded()) continue;
    return ranCleanly({"setsid", "--fork", std::string(program), std::string(page)});
  }
  lastCause_ = "neither GNOME’s nor KDE’s settings program is installed";
  FailureReport::shared().note(kFailureComponent, "no notification settings program found");
  return false;
}

bool SystemActionExecutor::setHiddenFilesShown(bool shown) {
  bool switchedAny = false;
  for (const std::string_view schema : kFileChooserSchemas) {
    // Fails when the schema is not installed; answers "true" when the key may be written.
    const ProcessRunner::Result writable =
        runTool({"gsettings", "writable", std::string(schema), "show-hidden"});
    if (!writable.succeeded() || text::trimmedWhitespace(writable.output) != "true") continue;
    if (!ranCleanly({"gsettings", "set", std::string(schema), "show-hidden",
                     shown ? "true" : "false"})) {
      return false;
    }
    switchedAny = true;
  }
  if (!switchedAny) {
    lastCause_ = "no GTK file chooser settings are installed";
    FailureReport::shared().note(kFailureComponent, "no file chooser schema installed");
  }
  return switchedAny;
}

SystemActionExecutor::Result SystemActionExecutor::failed(SystemToggle toggle,
                                                          std::string_view cause) {
  FailureReport::shared().note(kFailureComponent,
                               std::string(toString(toggle)) + ": " + std::string(cause));
  return {failureText(toggle, cause), false};
}

}  // namespace mivora
