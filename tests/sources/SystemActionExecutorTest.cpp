#include "core/sources/SystemActionExecutor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/runtime/FailureReport.h"
#include "platform/fake/FakePermissionBackend.h"
#include "platform/fake/FakeProcessRunner.h"

namespace mivora {
namespace {

using Argv = std::vector<std::string>;
using Fake = FakeProcessRunner;

struct Executor {
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  std::shared_ptr<FakePermissionBackend> permissions = std::make_shared<FakePermissionBackend>();
  bool trashEmptied = false;
  SystemActionExecutor executor{{
      .runner = runner,
      .permissions = permissions,
      .emptyTrash = [this] { return trashEmptied = true; },
      .askCalendarAccess = [] {},
      .showMailSettings = [] {},
  }};
};

std::uint64_t systemActionFailures() {
  const auto counts = FailureReport::shared().counts();
  const auto found = counts.find("system actions");
  return found == counts.end() ? 0 : found->second;
}

struct ToggleRow {
  const char* name;
  SystemToggle toggle;
  std::vector<std::pair<Argv, ProcessRunner::Result>> scripts;
  std::vector<Argv> expectedCalls;
  std::string expectedText;
};

const std::vector<ToggleRow> kToggleRows = {
    {"DarkModeFromDefault",
     SystemToggle::toggleDarkMode,
     {{{"gsettings", "get"}, Fake::exited(0, "'default'\n")}, {{"gsettings", "set"}, Fake::exited(0)}},
     {{"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"},
      {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "'prefer-dark'"}},
     "Toggled Dark Mode"},
    {"DarkModeFromDark",
     SystemToggle::toggleDarkMode,
     {{{"gsettings", "get"}, Fake::exited(0, "'prefer-dark'\n")},
      {{"gsettings", "set"}, Fake::exited(0)}},
     {{"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"},
      {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "'default'"}},
     "Toggled Dark Mode"},
    {"WifiOn",
     SystemToggle::wifiOn,
     {{{"nmcli", "-t"}, Fake::exited(0, "wlp2s0:wifi\n")}, {{"nmcli", "radio"}, Fake::exited(0)}},
     {{"nmcli", "-t", "-f", "DEVICE,TYPE", "device"}, {"nmcli", "radio", "wifi", "on"}},
     "Wi-Fi on"},
    {"WifiOff",
     SystemToggle::wifiOff,
     {{{"nmcli", "-t"}, Fake::exited(0, "wlp2s0:wifi\n")}, {{"nmcli", "radio"}, Fake::exited(0)}},
     {{"nmcli", "-t", "-f", "DEVICE,TYPE", "device"}, {"nmcli", "radio", "wifi", "off"}},
     "Wi-Fi off"},
    {"WifiWithoutDevice",
     SystemToggle::wifiOn,
     {{{"nmcli", "-t"}, Fake::exited(0, "eth0:ethernet\np2p-dev-wlp2s0:wifi-p2p\n")}},
     {{"nmcli", "-t", "-f", "DEVICE,TYPE", "device"}},
     "No Wi-Fi interface found on this computer"},
    {"NotificationSettingsOfGnome",
     SystemToggle::doNotDisturb,
     {{{"which", "gnome-control-center"}, Fake::exited(0, "/usr/bin/gnome-control-center\n")},
      {{"setsid"}, Fake::exited(0)}},
     {{"which", "gnome-control-center"}, {"setsid", "--fork", "gnome-control-center", "notifications"}},
     "Opened notification settings"},
    {"NotificationSettingsOfPlasma",
     SystemToggle::doNotDisturb,
     {{{"which"}, Fake::exited(1)},
      {{"which", "systemsettings"}, Fake::exited(0, "/usr/bin/systemsettings\n")},
      {{"setsid"}, Fake::exited(0)}},
     {{"which", "gnome-control-center"},
      {"which", "systemsettings"},
      {"setsid", "--fork", "systemsettings", "kcm_notifications"}},
     "Opened notification settings"},
    {"Sleep", SystemToggle::sleep, {{{"systemctl"}, Fake::exited(0)}}, {{"systemctl", "suspend"}}, "Sleeping"},
    {"LockScreen",
     SystemToggle::lockScreen,
     {{{"loginctl"}, Fake::exited(0)}},
     {{"loginctl", "lock-session"}},
     "Locking screen"},
    {"ShowHiddenFilesInBothChoosers",
     SystemToggle::showHiddenFiles,
     {{{"gsettings", "writable"}, Fake::exited(0, "true\n")}, {{"gsettings", "set"}, Fake::exited(0)}},
     {{"gsettings", "writable", "org.gtk.gtk4.Settings.FileChooser", "show-hidden"},
      {"gsettings", "set", "org.gtk.gtk4.Settings.FileChooser", "show-hidden", "true"},
      {"gsettings", "writable", "org.gtk.Settings.FileChooser", "show-hidden"},
      {"gsettings", "set", "org.gtk.Settings.FileChooser", "show-hidden", "true"}},
     "Showing hidden files"},
    {"HideHiddenFilesWhereInstalled",
     SystemToggle::hideHiddenFiles,
     {{{"gsettings", "writable"}, Fake::exited(1)},
      {{"gsettings", "writable", "org.gtk.Settings.FileChooser"}, Fake::exited(0, "true\n")},
      {{"gsettings", "set"}, Fake::exited(0)}},
     {{"gsettings", "writable", "org.gtk.gtk4.Settings.FileChooser", "show-hidden"},
      {"gsettings", "writable", "org.gtk.Settings.FileChooser", "show-hidden"},
      {"gsettings", "set", "org.gtk.Settings.FileChooser", "show-hidden", "false"}},
     "Hiding hidden files"},
    {"EmptyTrashRunsNoTool", SystemToggle::emptyTrash, {}, {}, "Emptied Trash"},
};

class ToggleCommands : public ::testing::TestWithParam<ToggleRow> {};

TEST_P(ToggleCommands, runExactlyTheseArgumentVectors) {
  const ToggleRow& row = GetParam();
  Executor fixture;
  for (const auto& [prefix, result] : row.scripts) fixture.runner->script(prefix, result);
  const auto failuresBefore = systemActionFailures();

  EXPECT_EQ(fixture.executor.performToggle(row.toggle), row.expectedText);
  EXPECT_EQ(fixture.runner->calls(), row.expectedCalls);
  for (const auto timeout : fixture.runner->timeouts()) EXPECT_EQ(timeout, std::chrono::seconds(10));
  EXPECT_EQ(systemActionFailures(), failuresBefore);
}

INSTANTIATE_TEST_SUITE_P(EveryToggle, ToggleCommands, ::testing::ValuesIn(kToggleRows), rowName);

struct FailureRow {
  const char* name;
  ProcessRunner::Result result;
  // The cause as the answers name it, after "Couldn't <deed>: ".
  std::string gsettingsCause;
  std::string systemctlCause;
  std::string nmcliCause;
};

const std::vector<FailureRow> kFailureRows = {
    {"NonZeroExit", Fake::exited(1), "gsettings exited with status 1",
     "systemctl exited with status 1", "nmcli exited with status 1"},
    {"NetworkManagerNotRunning", Fake::exited(8), "gsettings exited with status 8",
     "systemctl exited with status 8", "NetworkManager is not running"},
    {"TimedOut", Fake::timedOutRun(), "gsettings did not end within 10 seconds",
     "systemctl did not end within 10 seconds", "nmcli did not end within 10 seconds"},
    {"MissingTool", ProcessRunner::Result{}, "gsettings is not installed",
     "systemctl is not installed", "nmcli is not installed"},
};

class ToolFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(ToolFailure, saysWhatCouldNotBeDoneAndWhyAndReportsIt) {
  const FailureRow& row = GetParam();
  Executor fixture;
  fixture.runner->script({"gsettings", "get"}, Fake::exited(0, "'default'\n"));
  fixture.runner->script({"gsettings", "set"}, row.result);
  fixture.runner->script({"systemctl"}, row.result);
  fixture.runner->script({"nmcli", "-t"}, Fake::exited(0, "wlan0:wifi\n"));
  fixture.runner->script({"nmcli", "radio"}, row.result);
  const auto failuresBefore = systemActionFailures();

  const auto dark = fixture.executor.perform(SystemToggle::toggleDarkMode);
  EXPECT_FALSE(dark.succeeded);
  EXPECT_EQ(dark.text, "Couldn\u2019t switch Dark Mode: " + row.gsettingsCause);
  EXPECT_EQ(fixture.executor.performToggle(SystemToggle::sleep),
            "Couldn\u2019t put the computer to sleep: " + row.systemctlCause);
  EXPECT_EQ(fixture.executor.performToggle(SystemToggle::wifiOff),
            "Couldn\u2019t turn Wi-Fi off: " + row.nmcliCause);
  EXPECT_EQ(systemActionFailures(), failuresBefore + 3);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ToolFailure, ::testing::ValuesIn(kFailureRows), rowName);

TEST(SystemActionExecutor, wifiListingWithoutNetworkManagerSaysSoAndSwitchesNothing) {
  Executor fixture;
  fixture.runner->script({"nmcli"}, Fake::exited(8, "wlan0:wifi\n"));
  const auto failuresBefore = systemActionFailures();

  const auto result = fixture.executor.perform(SystemToggle::wifiOn);
  EXPECT_EQ(result.text, "Couldn\u2019t turn Wi-Fi on: NetworkManager is not running");
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(fixture.runner->calls().size(), 1u);
  EXPECT_EQ(systemActionFailures(), failuresBefore + 1);
}

TEST(SystemActionExecutor, missingDesktopProgramsAndAFailedTrashAreSaidInWords) {
  Executor fixture;
  fixture.runner->script({"which"}, Fake::exited(1));
  fixture.runner->script({"gsettings", "writable"}, Fake::exited(1));
  fixture.runner->script({"nmcli", "-t"}, Fake::exited(0, "eth0:ethernet\n"));
  SystemActionExecutor executor({.runner = fixture.runner,
                                 .permissions = fixture.permissions,
                                 .emptyTrash = [] { return false; },
                                 .askCalendarAccess = [] {},
                                 .showMailSettings = [] {}});
  for (const auto& [toggle, text] : std::vector<std::pair<SystemToggle, std::string>>{
           {SystemToggle::emptyTrash, "Couldn\u2019t empty the Trash: some items could not be deleted"},
           {SystemToggle::doNotDisturb,
            "Couldn\u2019t open notification settings: neither GNOME\u2019s nor KDE\u2019s "
            "settings program is installed"},
           {SystemToggle::showHiddenFiles,
            "Couldn\u2019t show hidden files: no GTK file chooser settings are installed"},
           {SystemToggle::wifiOn, "No Wi-Fi interface found on this computer"}}) {
    const auto result = executor.perform(toggle);
    EXPECT_FALSE(result.succeeded) << text;
    EXPECT_EQ(result.text, text);
  }
}

TEST(SystemActionExecutor, permissionRowsOpenOrvantasOwnSettings) {
  Executor fixture;
  bool askedForCalendar = false;
  bool showedMail = false;
  SystemActionExecutor executor({.runner = fixture.runner,
                                 .permissions = fixture.permissions,
                                 .emptyTrash = [] { return false; },
                                 .askCalendarAccess = [&] { askedForCalendar = true; },
                                 .showMailSettings = [&] { showedMail = true; }});

  EXPECT_EQ(executor.performToggle(SystemToggle::allowFullDiskAccess), "Opened Mail in Settings");
  EXPECT_TRUE(showedMail);
  EXPECT_EQ(executor.performToggle(SystemToggle::allowCalendarAccess), "Checking calendar access");
  EXPECT_TRUE(askedForCalendar);
  EXPECT_TRUE(fixture.permissions->openedPanes().empty());
  EXPECT_TRUE(fixture.runner->calls().empty());
}

struct ListingRow {
  const char* name;
  const char* listing;
  std::optional<std::string> device;
};

const std::vector<ListingRow> kListingRows = {
    {"WifiSecond", "enp3s0:ethernet\nwlp2s0:wifi\nlo:loopback\n", "wlp2s0"},
    {"OnlyWifiP2p", "p2p-dev-wlp2s0:wifi-p2p\nlo:loopback\n", std::nullopt},
    {"EscapedColon", "eth\\:0:ethernet\nwl\\:an\\\\0:wifi\n", "wl:an\\0"},
    {"TypeNotExactly", "wlan0:WIFI\nwlan1: wifi\n", std::nullopt},
    {"Empty", "", std::nullopt},
    {"NoTrailingLineFeed", "wlan0:wifi", "wlan0"},
};

class WifiListing : public ::testing::TestWithParam<ListingRow> {};

TEST_P(WifiListing, findsTheFirstDeviceOfTypeWifi) {
  EXPECT_EQ(SystemActionExecutor::parseWifiDevice(GetParam().listing), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Listings, WifiListing, ::testing::ValuesIn(kListingRows), rowName);

TEST(SystemActionExecutor, runAnswersNothingForAMissingToolOrOutputThatIsNotUtf8) {
  Executor fixture;
  fixture.runner->script({"latin1"}, Fake::exited(0, "caf\xe9\n"));
  fixture.runner->script({"failing"}, Fake::exited(3, "half\n"));

  EXPECT_EQ(fixture.executor.run({"/nonexistent"}), std::nullopt);
  EXPECT_EQ(fixture.executor.run({"latin1"}), std::nullopt);
  EXPECT_EQ(fixture.executor.run({"failing"}), "half\n");
}

TEST(SystemActionExecutor, realRunPassesShellCharactersAsOneArgument) {
  SystemActionExecutor executor({.runner = ProcessRunner::shared(),
                                 .permissions = std::make_shared<FakePermissionBackend>(),
                                 .emptyTrash = [] { return false; },
                                 .askCalendarAccess = [] {}});
  EXPECT_EQ(executor.run({"printf", "%s|", "a; echo b $(id) `x` *"}), "a; echo b $(id) `x` *|");
  EXPECT_EQ(executor.run({"/nonexistent"}), std::nullopt);
}

// Points XDG_CONFIG_HOME at a fresh folder and makes GSettings keep its values in a key file
// there, for the life of the object.
class KeyfileSettings {
 public:
  KeyfileSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-gsettings-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    remember("XDG_CONFIG_HOME", folder_.c_str());
    remember("GSETTINGS_BACKEND", "keyfile");
  }
  ~KeyfileSettings() {
    for (const auto& [name, value] : previous_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  KeyfileSettings(const KeyfileSettings&) = delete;
  KeyfileSettings& operator=(const KeyfileSettings&) = delete;

 private:
  void remember(const char* name, const char* value) {
    const char* old = std::getenv(name);
    previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }

  std::filesystem::path folder_;
  std::vector<std::pair<const char*, std::optional<std::string>>> previous_;
};

TEST(SystemActionExecutor, realDarkModeFlipsTheColorSchemeTwice) {
  KeyfileSettings settings;
  SystemActionExecutor executor({.runner = ProcessRunner::shared(),
                                 .permissions = std::make_shared<FakePermissionBackend>(),
                                 .emptyTrash = [] { return false; },
                                 .askCalendarAccess = [] {}});
  const Argv read = {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"};
  const ProcessRunner::Result start = ProcessRunner::shared()->run(read, {});
  if (!start.succeeded()) GTEST_SKIP() << "gsettings or the desktop interface schema is missing";
  ASSERT_EQ(start.output, "'default'\n");

  EXPECT_EQ(executor.performToggle(SystemToggle::toggleDarkMode), "Toggled Dark Mode");
  EXPECT_EQ(executor.run(read), "'prefer-dark'\n");
  EXPECT_EQ(executor.performToggle(SystemToggle::toggleDarkMode), "Toggled Dark Mode");
  EXPECT_EQ(executor.run(read), "'default'\n");
}

}  // namespace
}  // namespace mivora
