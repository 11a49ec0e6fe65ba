#include "core/sources/SystemActionExecutor.h"


#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// What went wrong with a run, in the program's own words (never its output).
std::string causeOf(const std::vector<std::string>& arguments, const ProcessRunner::Result& result) {
  const std::string& program = arguments.front();
  if (!result.launched) return program + " could not be started";
  if (result.timedOut) return program + " did not end within the time-out";
  if (result.exitStatus) return program + " exited with status " + std::to_string(*result.exitStatus);
  return program + " was ended by signal " + std::to_string(result.signal.value_or(0));
}

}  // namespace

SystemActionExecutor::SystemActionExecutor(Services services) : services_(std::move(services)) {}

SystemActionExecutor::Services SystemActionExecutor::standard() {
  auto permissions = PermissionBackend::shared();
  return {
      .runner = ProcessRunner::shared(),
      .permissions = permissions,
      .emptyTrash = [trash = Trash::shared()] { return trash->empty(); },
      .askCalendarAccess =
          [permissions] {
            if (!permissions->requestGrant(PermissionBackend::Grant::calendar)) {
              permissions->openSettingsPane("Privacy_Calendars");
            }
          },
  };
}

std::string SystemActionExecutor::failureText(SystemToggle toggle) {
  return "Couldn\u2019t carry out \u201c" + std::string(title(toggle)) + "\u201d";
}

std::string SystemActionExecutor::performToggle(SystemToggle toggle) {
  switch (toggle) {
    case SystemToggle::toggleDarkMode:
      return toggleDarkMode() ? "Toggled Dark Mode" : failureText(toggle);
    case SystemToggle::wifiOn:
      return switchWifi(toggle, true);
    case SystemToggle::wifiOff:
      return switchWifi(toggle, false);
    case SystemToggle::doNotDisturb:
      return openNotificationSettings() ? "Opened notification settings" : failureText(toggle);
    case SystemToggle::sleep:
      return ranCleanly({"systemctl", "suspend"}) ? "Sleeping" : failureText(toggle);
    case SystemToggle::lockScreen:
      return ranCleanly({"loginctl", "lock-session"}) ? "Locking screen" : failureText(toggle);
    case SystemToggle::emptyTrash:
      return services_.emptyTrash() ? "Emptied Trash" : failed(toggle, "the Trash was not emptied");
    case SystemToggle::showHiddenFiles:
      return setHiddenFilesShown(true) ? "Showing hidden files" : failureText(toggle);
    case SystemToggle::hideHiddenFiles:
      return setHiddenFilesShown(false) ? "Hiding hidden files" : failureText(toggle);
    case SystemToggle::allowFullDiskAccess:
      services_.permissions->openSettingsPane("Privacy_AllFiles");
      return "Opened Full Disk Access settings";
    case SystemToggle::allowCalendarAccess:
      services_.askCalendarAccess();
      return "Asking for Calendar access";
  }
  return failureText(toggle);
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
  FailureReport::shared().note(kFailureComponent, causeOf(arguments, result));
  return false;
}

bool SystemActionExecutor::toggleDarkMode() {
  const std::vector<std::string> read = {"gsettings", "get", std::string(kInterfaceSchema),
                                         "color-scheme"};
  const ProcessRunner::Result current = runTool(read);
  if (!current.succeeded()) {
    FailureReport::shared().note(kFailureComponent, causeOf(read, current));
    return false;
  }
  const bool isDark = text::trimmedWhitespace(current.output) == kDarkScheme;
  return ranCleanly({"gsettings", "set", std::string(kInterfaceSchema), "color-scheme",
                     std::string(isDark ? kDefaultScheme : kDarkScheme)});
}

std::string SystemActionExecutor::switchWifi(SystemToggle toggle, bool on) {
  const std::vector<std::string> list = {"nmcli", "-t", "-f", "DEVICE,TYPE", "device"};
  const ProcessRunner::Result listing = runTool(list);
  if (!listing.succeeded()) {
    FailureReport::shared().note(kFailureComponent, causeOf(list, listing));
    return std::string(kNoWifiText);
  }
  if (!parseWifiDevice(listing.output)) return std::string(kNoWifiText);
  if (!ranCleanly({"nmcli", "radio", "wifi", on ? "on" : "off"})) return failureText(toggle);
  return on ? "Wi-Fi on" : "Wi-Fi off";
}

// Starts the first notification settings program that is installed, in its own session so
// that it outlives this call and the time-out.
bool SystemActionExecutor::openNotificationSettings() {
  for (const auto& [program, page] : kNotificationSettings) {
    const ProcessRunner::Result found = runTool({"which", std::string(program)});
    if (!found.succeeded()) continue;
    return ranCleanly({"setsid", "--fork", std::string(program), std::string(page)});
  }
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
    FailureReport::shared().note(kFailureComponent, "no file chooser schema installed");
  }
  return switchedAny;
}

std::string SystemActionExecutor::failed(SystemToggle toggle, std::string_view cause) {
  FailureReport::shared().note(kFailureComponent,
                               std::string(toString(toggle)) + ": " + std::string(cause));
  return failureText(toggle);
}

}  // namespace mivora
