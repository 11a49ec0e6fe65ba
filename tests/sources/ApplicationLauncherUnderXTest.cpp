#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/model/UserSettings.h"
#include "core/sources/ApplicationCandidateProvider.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "model/TestSettings.h"
#include "platform/Eventually.h"
#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"
#include "platform/SuiteDesktop.h"
#include "platform/linux/DesktopEntryApplications.h"
#include "platform/linux/X11WindowManager.h"

// The running applications of a real X server with a window manager: which windows count, how
// they find their desktop entries, and what the application source makes of them.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platformtest::BackgroundProgram;
using platformtest::eventually;
using platformtest::ScopedEnvironment;
using platformtest::SuiteDesktop;


// Top-level windows of this test's own connection, each with the properties a client sets
// before mapping it.
class TestClient {
 public:
  TestClient() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~TestClient() { xcb_disconnect(connection_); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  struct Window {
    std::string instance;
    std::string className;
    std::vector<std::string> states;  // _NET_WM_STATE atoms
    std::vector<std::string> types;   // _NET_WM_WINDOW_TYPE atoms
    bool withProcess = false;         // _NET_WM_PID and WM_CLIENT_MACHINE of this test
    std::string utf8Title;            // _NET_WM_NAME, bytes as given; none when empty
    std::string latin1Title;          // WM_NAME, bytes as given; none when empty
  };

  void open(const Window& window) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t id = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string windowClass = window.instance + '\0' + window.className + '\0';
    set(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, windowClass.data(), windowClass.size());
    setAtoms(id, "_NET_WM_STATE", window.states);
    setAtoms(id, "_NET_WM_WINDOW_TYPE", window.types);
    if (!window.utf8Title.empty()) {
      set(id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, window.utf8Title.data(),
          window.utf8Title.size());
    }
    if (!window.latin1Title.empty()) {
      set(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, window.latin1Title.data(),
          window.latin1Title.size());
    }
    if (window.withProcess) {
      const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
      set(id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
      std::array<char, 256> host{};
      gethostname(host.data(), host.size() - 1);
      set(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host.data(),
          std::string(host.data()).size());
    }
    xcb_map_window(connection_, id);
    xcb_flush(connection_);
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t value = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
    free(reply);
    return value;
  }
  void setAtoms(xcb_window_t window, const std::string& property,
                const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::vector<xcb_atom_t> atoms;
    for (const std::string& name : names) atoms.push_back(atom(name));
    set(window, atom(property), XCB_ATOM_ATOM, 32, atoms.data(), atoms.size());
  }
  void set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
           const void* data, std::size_t count) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, format,
                        static_cast<std::uint32_t>(count), data);
  }

  xcb_connection_t* connection_;
};

class ApplicationLauncherUnderXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xmessage"}) {
      if (!platformtest::isOnPath(program)) GTEST_SKIP() << "needs " << program;
    }
    // Written before the desktop's entries are first read in this process.
    writeEntry("org.example.Notes", "Desk Notes", "xmessage", "StartupWMClass=Xmessage\n");
    // Named like the note's window class, but the StartupWMClass above comes first.
    writeEntry("xmessage", "Plain Message", "true");
    writeEntry("org.example.Board", "Board", "true");
    writeEntry("org.example.Runner", "Test Runner", fs::read_symlink("/proc/self/exe").string());
    writeEntry("org.example.Tray", "Tray", "true", "StartupWMClass=TrayThing\n");
    writeEntry("org.example.Panel", "Panel", "true", "StartupWMClass=PanelThing\n");

    ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", desktop_->display().c_str());
    windows_ = X11WindowManager::connect();
    ASSERT_NE(windows_, nullptr);
    UserSettings::setShared(settingsWith());
  }
  void TearDown() override {
    UserSettings::setShared(nullptr);
    if (windows_) {
      EXPECT_TRUE(eventually([this] { return windows_->windows().empty(); }))
          << "a window of this case is left";
    }
    windows_.reset();
    display_.reset();
    for (const fs::path& file : entries_) fs::remove(file);
  }
  // One display and window manager for the suite; each case waits until its windows are gone.
  static void SetUpTestSuite() {
    for (const char* program : {"Xvfb", "openbox", "xmessage"}) {
      if (!platformtest::isOnPath(program)) return;
    }
    desktop_ = new SuiteDesktop();
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void writeEntry(const std::string& id, const std::string& name, const std::string& exec,
                  const std::string& more = "") {
    const fs::path file = paths::xdgDataHome() / "applications" / (id + ".desktop");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name
                        << "\nExec=" << exec << "\n"
                        << more;
    entries_.push_back(file);
  }

  std::vector<std::string> runningIds(const DesktopEntryApplications& applications) const {
    std::vector<std::string> ids;
    for (const auto& application : applications.running()) ids.push_back(application.id);
    return ids;
  }

  static inline SuiteDesktop* desktop_ = nullptr;
  std::unique_ptr<ScopedEnvironment> display_;
  std::shared_ptr<X11WindowManager> windows_;
  std::vector<fs::path> entries_;
};

TEST_F(ApplicationLauncherUnderXTest, onlyNormalTaskbarWindowsWithADesktopEntryAreRunning) {
  const DesktopEntryApplications applications({}, [this] { return windows_; });
  BackgroundProgram notes({"xmessage", "-title", "Notes", "a note"});
  ASSERT_TRUE(eventually([&] {
    return runningIds(applications) == std::vector<std::string>{"org.example.Notes"};
  }));
  TestClient client;
  client.open({.instance = "board", .className = "ORG.Example.Board"});  // by id
  client.open({.instance = "runner", .className = "Unlisted", .withProcess = true});  // by program
  client.open({.instance = "tray", .className = "TrayThing",
               .states = {"_NET_WM_STATE_SKIP_TASKBAR"}});
  client.open({.instance = "panel", .className = "PanelThing",
               .types = {"_NET_WM_WINDOW_TYPE_DOCK"}});
  client.open({.instance = "stray", .className = "NoSuchEntry"});
  client.open({.instance = "board", .className = "ORG.Example.Board"});  // a second window

  const std::vector<std::string> expected = {"org.example.Notes", "org.example.Board",
                                             "org.example.Runner"};
  EXPECT_TRUE(eventually([&] { return runningIds(applications) == expected; }))
      << testing::PrintToString(runningIds(applications));
  const auto running = applications.running();
  ASSERT_EQ(running.size(), 3u);
  EXPECT_EQ(running[0].name, "Desk Notes");
  EXPECT_EQ(running[0].path, paths::xdgDataHome() / "applications" / "org.example.Notes.desktop");
}

TEST_F(ApplicationLauncherUnderXTest, theWindowListHasTheRegularWindowsWithTheirTitles) {
  BackgroundProgram notes({"xmessage", "-title", "Notes", "a note"});
  ASSERT_TRUE(eventually([this] { return windows_->windows().size() == 1; }));
  TestClient client;
  client.open({.instance = "board", .className = "org.example.Board",
               .utf8Title = "Plan \xE2\x80\x94 bad \xFF byte", .latin1Title = "ignored"});
  client.open({.instance = "board", .className = "org.example.Board", .withProcess = true,
               .latin1Title = "Caf\xE9"});
  client.open({.instance = "tray", .className = "TrayThing", .states = {"_NET_WM_STATE_SKIP_TASKBAR"},
               .utf8Title = "Tray"});
  client.open({.instance = "stray", .className = "NoSuchEntry", .utf8Title = "Stray"});

  // The most recently mapped first; a window no entry describes is named by its class.
  std::vector<DesktopWindow> windows;
  EXPECT_TRUE(eventually([&] {
    windows = windows_->windows();
    std::erase_if(windows, [](const DesktopWindow& window) { return window.title == "Notes"; });
    return windows.size() == 3;
  })) << windows.size();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].title, "Stray");
  EXPECT_EQ(windows[0].applicationId, "NoSuchEntry");
  EXPECT_EQ(windows[0].applicationName, "NoSuchEntry");
  EXPECT_FALSE(windows[0].hasDesktopEntry);
  EXPECT_EQ(windows[1].title, "Caf\xC3\xA9");
  EXPECT_EQ(windows[2].title, "Plan \xE2\x80\x94 bad \xEF\xBF\xBD byte");
  for (const DesktopWindow& window : {windows[1], windows[2]}) {
    EXPECT_EQ(window.applicationId, "org.example.Board");
    EXPECT_EQ(window.applicationName, "Board");
    EXPECT_TRUE(window.hasDesktopEntry);
    EXPECT_NE(window.id, 0u);
  }
  EXPECT_EQ(windows[1].processId, getpid());
  EXPECT_EQ(windows[2].processId, 0);
}

TEST_F(ApplicationLauncherUnderXTest, anOpenNoteIsARunningApplicationUntilItsWindowCloses) {
  const auto applications =
      std::make_shared<DesktopEntryApplications>(std::vector<fs::path>{}, [this] { return windows_; });
  auto services = LiveServices::applicationServices();
  services.catalogue = std::make_shared<StaticAppCatalog>(
      LiveAppCatalog::entriesFrom(applications->installed(), {}));
  services.runningApplications = [applications] { return applications->running(); };
  const auto provider = std::make_shared<ApplicationCandidateProvider>(services);
  const ApplicationLauncherCapability capability([provider] { return provider; },
                                                 UserSettings::shared());
  // The note's row as (subtitle, "isRunning"); empty when there is none.
  const auto noteRow = [&capability]() -> std::pair<std::string, std::string> {
    for (const auto& candidate :
         capability.fetchCandidates("desk notes", SearchIntent({}), {}, {}, {})) {
      if (candidate.id() != "app::org.example.Notes") continue;
      EXPECT_EQ(candidate.title(), "Desk Notes");
      return {candidate.subtitle().value_or(""), candidate.metadata().at("isRunning")};
    }
    return {};
  };
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(noteRow(), Row("Application", "false"));

  auto note = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"xmessage", "-title", "Notes", "a note"});
  EXPECT_TRUE(eventually([&] { return noteRow() == Row("Running Application", "true"); }))
      << noteRow().first;

  note.reset();
  EXPECT_TRUE(eventually([&] { return noteRow() == Row("Application", "false"); }))
      << noteRow().first;
}

}  // namespace
}  // namespace mivora
