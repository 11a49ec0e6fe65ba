#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "platform/fake/FakeCalendarStore.h"
#include "platform/linux/LinuxPermissionBackend.h"

namespace mivora {
namespace {

using Grant = PermissionBackend::Grant;
using Session = LinuxPermissionBackend::DisplaySession;
using Environment = std::map<std::string, std::string>;

LinuxPermissionBackend::EnvironmentReader readerOf(Environment environment) {
  return [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
    const auto entry = environment.find(name);
    if (entry == environment.end()) return std::nullopt;
    return entry->second;
  };
}

// --- display session and the grants it decides ---

struct SessionRow {
  const char* name;
  Environment environment;
  Session session = Session::none;
  bool busEnabled = false;
  bool windowControl = false;
  bool screenCapture = false;
};

class LinuxPermissionSession : public testing::TestWithParam<SessionRow> {};

TEST_P(LinuxPermissionSession, decidesWindowControlAndScreenCaptureFromTheSession) {
  const SessionRow& row = GetParam();
  LinuxPermissionBackend backend({.environment = readerOf(row.environment),
                                  .accessibilityBusEnabled = [&row] { return row.busEnabled; }});
  EXPECT_EQ(LinuxPermissionBackend::displaySession(readerOf(row.environment)), row.session);
  EXPECT_EQ(backend.isGranted(Grant::windowControl), row.windowControl);
  EXPECT_EQ(backend.isGranted(Grant::screenCapture), row.screenCapture);
  EXPECT_EQ(backend.requestGrant(Grant::windowControl), row.windowControl) << "no prompt on Linux";
}

INSTANTIATE_TEST_SUITE_P(
    LinuxPermissionBackend, LinuxPermissionSession,
    testing::Values(
        SessionRow{.name = "X11SessionNeedsNoAssistiveBus",
                   .environment = {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
                   .session = Session::x11, .windowControl = true, .screenCapture = true},
        SessionRow{.name = "DisplayAloneIsX11",
                   .environment = {{"DISPLAY", ":0"}},
                   .session = Session::x11, .windowControl = true, .screenCapture = true},
        SessionRow{.name = "RemoteX11FromATextSession",
                   .environment = {{"DISPLAY", "localhost:10.0"}, {"XDG_SESSION_TYPE", "tty"}},
                   .session = Session::x11, .windowControl = true, .screenCapture = true},
        SessionRow{.name = "X11SessionTypeWinsOverAStrayWaylandDisplay",
                   .environment = {{"DISPLAY", ":0"},
                                   {"WAYLAND_DISPLAY", "wayland-0"},
                                   {"XDG_SESSION_TYPE", "x11"}},
                   .session = Session::x11, .windowControl = true, .screenCapture = true},
        SessionRow{.name = "XWaylandDisplayIsStillWayland",
                   .environment = {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                   .session = Session::wayland},
        SessionRow{.name = "WaylandSessionTypeWithXWayland",
                   .environment = {{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}},
                   .session = Session::wayland},
        SessionRow{.name = "WaylandWithTheAssistiveBusControlsWindows",
                   .environment = {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
                   .session = Session::wayland, .busEnabled = true, .windowControl = true},
        SessionRow{.name = "X11SessionTypeWithoutDisplayReachesNoServer",
                   .environment = {{"XDG_SESSION_TYPE", "x11"}}},
        SessionRow{.name = "EmptyDisplayIsUnset", .environment = {{"DISPLAY", ""}}},
        SessionRow{.name = "NoDisplayAtAllAsksTheAssistiveBus",
                   .busEnabled = true, .windowControl = true}),
    rowName);

// --- user folders, calendar, browsers ---

TEST(LinuxPermissionBackend, userFoldersAreGrantedExactlyWhenTheHomeFolderCanBeListed) {
  const auto home = std::filesystem::temp_directory_path() / "mivora-permission-home";
  std::filesystem::create_directories(home);
  const auto missing = home / "absent";
  LinuxPermissionBackend listable({.homeFolder = [&home] { return home; }});
  LinuxPermissionBackend unlistable({.homeFolder = [&missing] { return missing; }});

  EXPECT_TRUE(listable.isGranted(Grant::userFolders));
  EXPECT_FALSE(unlistable.isGranted(Grant::userFolders));
  std::filesystem::remove_all(home);
}

TEST(LinuxPermissionBackend, calendarAccessIsTheCalendarStoresAnswer) {
  auto store = std::make_shared<FakeCalendarStore>();
  CalendarStore::setShared(store);
  LinuxPermissionBackend standard;
  LinuxPermissionBackend attached({.calendarAccess = [] { return true; }});
  store->setReadable(false);
  EXPECT_FALSE(standard.isGranted(Grant::calendar));
  EXPECT_FALSE(standard.requestGrant(Grant::calendar));
  store->setReadable(true);
  EXPECT_TRUE(standard.requestGrant(Grant::calendar));
  EXPECT_TRUE(attached.isGranted(Grant::calendar));
  CalendarStore::setShared(nullptr);
}

TEST(LinuxPermissionBackend, runningBrowsersAreTheSupportedOnesInTableOrder) {
  const std::vector<InstalledApplication> running = {
      {.id = "org.gnome.Nautilus", .name = "Files"},
      {.id = "firefox-esr", .name = "Firefox ESR"},
      {.id = "chromium-custom", .name = "chromium"},  // recognised by its name
      {.id = "org.example.Firefox", .name = "Firefox Nightly"},
  };
  LinuxPermissionBackend backend({.runningApplications = [&] { return running; }});
  EXPECT_EQ(backend.runningBrowsers(), (std::vector<std::string>{"chromium", "firefox-esr"}));
}

TEST(LinuxPermissionBackend, aBrowserMayBeAutomatedWhenItsProfileFolderCanBeRead) {
  const auto root = std::filesystem::temp_directory_path() / "mivora-permission-browsers";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "config/chromium");
  std::filesystem::create_directories(root / "home/snap/firefox/common/.mozilla/firefox");
  LinuxPermissionBackend backend({.homeFolder = [&] { return root / "home"; },
                                  .configFolder = [&] { return root / "config"; }});

  EXPECT_TRUE(backend.mayAutomate("chromium", /*mayAskUser=*/false));
  EXPECT_TRUE(backend.mayAutomate("firefox", /*mayAskUser=*/true));
  EXPECT_FALSE(backend.mayAutomate("google-chrome", /*mayAskUser=*/true));
  EXPECT_FALSE(backend.mayAutomate("org.mozilla.firefox", /*mayAskUser=*/true));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mivora
