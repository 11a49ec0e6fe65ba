#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "platform/fake/FakeWindowManager.h"
#include "platform/linux/DesktopEntryApplications.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using platformtest::ScopedEnvironment;

// A user data folder and two system data folders in a fresh temporary folder, named by
// XDG_DATA_HOME and XDG_DATA_DIRS for the length of the test.
class DesktopEntryFolders : public ::testing::Test {
 protected:
  DesktopEntryFolders()
      : root_(freshRoot()),
        dataHome_("XDG_DATA_HOME", (root_ / "user").c_str()),
        dataDirs_("XDG_DATA_DIRS", searchPath({root_ / "system", root_ / "vendor"}).c_str()),
        locale_("LC_ALL", "de_DE.UTF-8") {}
  ~DesktopEntryFolders() override { fs::remove_all(root_); }

  static std::string searchPath(const std::vector<fs::path>& folders) {
    std::string joined;
    for (const auto& folder : folders) joined += (joined.empty() ? "" : ":") + folder.string();
    return joined;
  }

  static fs::path freshRoot() {
    fs::create_directories(paths::xdgDataHome());
    std::string pattern = (paths::xdgDataHome() / "desktop-XXXXXX").string();
    return mkdtemp(pattern.data());
  }

  fs::path write(const std::string& folder, const std::string& relative,
                 const std::string& contents) {
    const fs::path file = root_ / folder / "applications" / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << contents;
    return file;
  }

  static std::string application(const std::string& name, const std::string& more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + more;
  }

  std::vector<InstalledApplication> installed() const {
    return DesktopEntryApplications(/*exportFolders=*/std::vector<fs::path>{}).installed();
  }

  fs::path root_;

 private:
  ScopedEnvironment dataHome_;
  ScopedEnvironment dataDirs_;
  ScopedEnvironment locale_;
};

TEST_F(DesktopEntryFolders, listsShownApplicationsWithUserEntriesShadowingSystemOnes) {
  const auto notes = write("system", "org.acme.Notes.desktop",
                           application("Sky Notes", "Name[de]=Himmelsnotizen\n"));
  const auto surfer =
      write("system", "org.acme.Surfer.desktop",
            application("Web Surfer", "MimeType=text/html;x-scheme-handler/https;"));
  write("system", "org.acme.Helper.desktop", application("Helper", "Hidden=true\n"));
  write("system", "org.acme.Tray.desktop", application("Tray", "NoDisplay=true\n"));
  write("system", "org.acme.Site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x:y\n");
  write("system", "org.acme.Pad.desktop", application("System Pad"));
  write("system", "org.acme.Old.desktop", application("Old Tool"));
  const auto kate = write("system", "kde/org.acme.Kate.desktop", application("Kate"));
  const auto userPad = write("user", "org.acme.Pad.desktop", application("User Pad"));
  write("user", "org.acme.Old.desktop", application("Old Tool", "Hidden=true\n"));
  write("vendor", "org.acme.Notes.desktop", application("Vendor Notes"));

  EXPECT_THAT(installed(),
              ElementsAre(InstalledApplication{.id = "org.acme.Pad", .path = userPad,
                                               .name = "User Pad"},
                          InstalledApplication{.id = "kde-org.acme.Kate", .path = kate,
                                               .name = "Kate"},
                          InstalledApplication{.id = "org.acme.Notes",
                                               .path = notes,
                                               .name = "Sky Notes",
                                               .localizedName = "Himmelsnotizen"},
                          InstalledApplication{.id = "org.acme.Surfer",
                                               .path = surfer,
                                               .name = "Web Surfer",
                                               .isBrowser = true}));
}

// What the desktop's menu hides is never offered: a TryExec program that is not installed, an
// entry for other desktops. What the program is comes along with it.
TEST_F(DesktopEntryFolders, listsWhatTheMenuShowsWithWhatEachProgramIs) {
  const ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const auto scribe = write("system", "org.acme.Scribe.desktop",
                            application("Scribe", "GenericName=Text Editor\nKeywords=notes;\n"
                                                  "Comment=Edit text\nTryExec=sh\n"));
  write("system", "org.acme.Gone.desktop", application("Gone", "TryExec=/nonexistent/gone\n"));
  write("system", "org.acme.Missing.desktop", application("Missing", "TryExec=no-such-program\n"));
  write("system", "org.acme.Kde.desktop", application("Kde", "OnlyShowIn=KDE;\n"));
  write("system", "org.acme.NotGnome.desktop", application("NotGnome", "NotShowIn=GNOME;\n"));
  const auto gnome = write("system", "org.acme.Gnome.desktop", application("Gnome", "OnlyShowIn=GNOME;\n"));

  EXPECT_THAT(installed(),
              ElementsAre(InstalledApplication{.id = "org.acme.Gnome", .path = gnome, .name = "Gnome"},
                          InstalledApplication{.id = "org.acme.Scribe",
                                               .path = scribe,
                                               .name = "Scribe",
                                               .genericName = "Text Editor",
                                               .keywords = {"notes"},
                                               .comment = "Edit text"}));
}

TEST_F(DesktopEntryFolders, entryWithoutNameIsCalledByItsId) {
  const auto file =
      write("system", "org.acme.Nameless.desktop", "[Desktop Entry]\nType=Application\n");
  EXPECT_THAT(installed(), ElementsAre(InstalledApplication{.id = "org.acme.Nameless",
                                                            .path = file,
                                                            .name = "org.acme.Nameless"}));
}

TEST_F(DesktopEntryFolders, dataFoldersFollowTheEnvironmentInPrecedenceOrder) {
  ScopedEnvironment dataDirs("XDG_DATA_DIRS", "relative/share:/opt/share/:/opt/share:/srv/share");
  EXPECT_THAT(DesktopEntryApplications({"/srv/share", "/var/export"}).dataFolders(),
              ElementsAre(root_ / "user", "/opt/share", "/srv/share",
                          root_ / "user/flatpak/exports/share", "/var/export"));

  ScopedEnvironment unset("XDG_DATA_DIRS", nullptr);
  EXPECT_THAT(DesktopEntryApplications(std::vector<fs::path>{}).dataFolders(),
              ElementsAre(root_ / "user", "/usr/local/share", "/usr/share",
                          root_ / "user/flatpak/exports/share"));
}

TEST_F(DesktopEntryFolders, runningApplicationsAreTheWindowManagersDescribedByTheirEntries) {
  const auto notes = write("system", "org.acme.Notes.desktop",
                           application("Sky Notes", "Name[de]=Himmelsnotizen\n"));
  const auto pad = write("user", "org.acme.Pad.desktop", application("Pad"));
  const auto helper = write("system", "org.acme.Helper.desktop", application("Helper", "Hidden=true\n"));
  const auto tray = write("system", "org.acme.Tray.desktop", application("Tray", "NoDisplay=true\n"));
  auto windows = std::make_shared<FakeWindowManager>();
  windows->setRegular({{"org.acme.Pad", pad},
                       {"org.acme.Helper", helper},
                       {"org.acme.Gone", root_ / "system/applications/org.acme.Gone.desktop"},
                       {"org.acme.Tray", tray},
                       {"org.acme.Notes", notes}});
  const DesktopEntryApplications applications({}, [windows] { return windows; });

  EXPECT_THAT(applications.running(),
              ElementsAre(InstalledApplication{.id = "org.acme.Pad", .path = pad, .name = "Pad"},
                          InstalledApplication{.id = "org.acme.Tray", .path = tray, .name = "Tray"},
                          InstalledApplication{.id = "org.acme.Notes",
                                               .path = notes,
                                               .name = "Sky Notes",
                                               .localizedName = "Himmelsnotizen"}));
  EXPECT_TRUE(DesktopEntryApplications({}, [] { return nullptr; }).running().empty());
}

}  // namespace
}  // namespace mivora
