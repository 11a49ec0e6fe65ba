#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "ScopedEnvironment.h"
#include "SuiteDesktop.h"
#include "core/runtime/ManualMainLoop.h"
#include "app/context/LiveServices.h"
#include "core/store/ProvenanceService.h"
#include "platform/FrontmostApp.h"
#include "platform/linux/WindowManagerFrontmostApp.h"
#include "platform/linux/X11WindowManager.h"
#include "platform/linux/XTestPasteKeystroke.h"

// The window actions and the synthetic paste against real X clients (xmessage) under a
// private X server with a window manager, observed with xdotool and xprop.
namespace mivora {
namespace {

using namespace std::chrono_literals;
using platformtest::BackgroundProgram;
using platformtest::eventually;
using platformtest::outputOf;
using platformtest::ScopedEnvironment;
using platformtest::SuiteDesktop;

std::string activeWindowName() { return outputOf({"xdotool", "getactivewindow", "getwindowname"}); }

// A window of this test's own connection with the launcher's window class, which records the
// keys pressed in it.
class LauncherLikeWindow {
 public:
  LauncherLikeWindow() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    const std::string windowClass("orvanta\0Orvanta\0", 16);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(windowClass.size()),
                        windowClass.data());
    const std::string title = "Orvanta";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
  }
  ~LauncherLikeWindow() { xcb_disconnect(connection_); }

  std::string id() const { return std::to_string(window_); }

  // Gives the window the keyboard focus directly, whatever the window manager does.
  void takeFocus() {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }

  xcb_keysym_t keysymOf(int keycode) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    const xcb_keysym_t keysym =
        xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(keycode), 0);
    xcb_key_symbols_free(symbols);
    return keysym;
  }

  // The key presses that arrived so far, as (keycode, modifier state).
  std::vector<std::pair<int, int>> keyPresses() {
    std::vector<std::pair<int, int>> presses;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        presses.emplace_back(press->detail, press->state);
      }
      free(event);
    }
    return presses;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

// One display and window manager for the suite: each case closes its windows and waits until
// none is left, so the next one starts on an empty desktop as on a fresh display.
class X11WindowActionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"Xvfb", "xdotool", "openbox", "xmessage", "xprop"}) {
      if (!platformtest::isOnPath(program)) return;
    }
    desktop_ = new SuiteDesktop();
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "openbox", "xmessage", "xprop"}) {
      if (!platformtest::isOnPath(program)) GTEST_SKIP() << "needs " << program;
    }
    ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", desktop_->display().c_str());
    windows_ = X11WindowManager::connect();
    ASSERT_NE(windows_, nullptr);
  }
  void TearDown() override {
    notes_.clear();
    if (windows_) {
      EXPECT_TRUE(eventually([this] { return windows_->windows().empty(); }))
          << "a window of this case is left";
    }
    windows_.reset();
    display_.reset();
  }

  // An xmessage window with this title, once it has the focus.
  void openNote(const std::string& title) {
    notes_.push_back(std::make_unique<BackgroundProgram>(
        std::vector<std::string>{"xmessage", "-title", title, "note " + title}));
    ASSERT_TRUE(eventually([this, &title] {
      const std::string window = windowOf(title);
      if (!window.empty()) platformtest::runProgram({"xdotool", "windowactivate", window});
      return activeWindowName() == title;
    })) << title;
  }

  std::string windowOf(const std::string& title) {
    return outputOf({"xdotool", "search", "--name", "^" + title + "$"});
  }

  static inline SuiteDesktop* desktop_ = nullptr;
  std::unique_ptr<ScopedEnvironment> display_;
  std::shared_ptr<X11WindowManager> windows_;
  std::vector<std::unique_ptr<BackgroundProgram>> notes_;
};

TEST_F(X11WindowActionsTest, activateHideRaiseAndQuitActOnTheApplicationsWindows) {
  openNote("Notes A");
  openNote("Notes B");
  ASSERT_TRUE(windows_->isRunning("xmessage"));

  EXPECT_TRUE(windows_->raiseWindow("xmessage", "Notes A"));
  EXPECT_TRUE(eventually([] { return activeWindowName() == "Notes A"; })) << activeWindowName();
  EXPECT_FALSE(windows_->raiseWindow("xmessage", "Notes C"));

  EXPECT_TRUE(windows_->hide("xmessage"));
  EXPECT_TRUE(eventually([this] {
    return outputOf({"xprop", "-id", windowOf("Notes A"), "WM_STATE"}).find("Iconic") !=
               std::string::npos &&
           outputOf({"xprop", "-id", windowOf("Notes B"), "WM_STATE"}).find("Iconic") !=
               std::string::npos;
  }));

  EXPECT_TRUE(windows_->activate("xmessage"));
  EXPECT_TRUE(eventually([] { return activeWindowName().starts_with("Notes"); }));

  EXPECT_TRUE(windows_->quit("xmessage"));
  EXPECT_TRUE(eventually([this] { return notes_[0]->hasEnded() && notes_[1]->hasEnded(); }));
  EXPECT_TRUE(eventually([this] { return !windows_->isRunning("xmessage"); }));
}

// xmessage has no desktop entry: its windows are still listed, named by their class, the
// most recently raised first; a window's own icon is read from _NET_WM_ICON.
TEST_F(X11WindowActionsTest, windowsWithoutADesktopEntryAreListedByClassMostRecentFirst) {
  openNote("Notes A");
  openNote("Notes B");
  std::vector<DesktopWindow> listed;
  ASSERT_TRUE(eventually([&] {
    listed = windows_->windows();
    return listed.size() == 2 && listed[0].title == "Notes B";
  })) << listed.size();
  EXPECT_EQ(listed[0].applicationId, "Xmessage");
  EXPECT_EQ(listed[0].applicationName, "Xmessage");
  EXPECT_FALSE(listed[0].hasDesktopEntry);
  EXPECT_EQ(listed[1].title, "Notes A");
  EXPECT_EQ(listed[0].id, std::stoul(windowOf("Notes B")));

  EXPECT_TRUE(windows_->raiseWindow("Xmessage", "Notes A"));
  ASSERT_TRUE(eventually([this] {
    const auto windows = windows_->windows();
    return !windows.empty() && windows.front().title == "Notes A";
  })) << "raising a window puts it first";

  // Two sizes, 1×1 red and 2×2 with a half-transparent green first pixel.
  const std::string window = windowOf("Notes A");
  ASSERT_TRUE(platformtest::runProgram(
      {"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "-set", "_NET_WM_ICON",
       "1, 1, 0xffff0000, 2, 2, 0x8000ff00, 0xff0000ff, 0xff0000ff, 0xff0000ff"}));
  const auto id = static_cast<std::uint32_t>(std::stoul(window));
  const auto large = windows_->windowIcon(id, 2);
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->width, 2);
  EXPECT_EQ(large->height, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(large->pixels.begin(), large->pixels.begin() + 4),
            (std::vector<std::uint8_t>{0x00, 0xff, 0x00, 0x80}));
  const auto small = windows_->windowIcon(id, 1);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->pixels, (std::vector<std::uint8_t>{0xff, 0x00, 0x00, 0xff}));
  EXPECT_EQ(windows_->windowIcon(id, 64)->width, 2) << "none is large enough: the largest";
  // xmessage sets no icon; openbox gives such a window its own, which is read like any other.
}

TEST_F(X11WindowActionsTest, thePasteKeystrokeReachesTheFocusedWindowAsControlV) {
  LauncherLikeWindow window;
  ASSERT_TRUE(eventually([&window] { return !window.id().empty(); }));
  ASSERT_TRUE(eventually([&window] {
    platformtest::runProgram({"xdotool", "windowactivate", window.id()});
    return activeWindowName() == "Orvanta";
  }));
  window.takeFocus();
  ASSERT_TRUE(eventually(
      [] { return outputOf({"xdotool", "getwindowfocus", "getwindowname"}) == "Orvanta"; }));

  ASSERT_TRUE(XTestPasteKeystroke().send());

  std::vector<std::pair<int, int>> presses;
  ASSERT_TRUE(eventually([&] {
    for (const auto& press : window.keyPresses()) presses.push_back(press);
    return presses.size() >= 2;
  }));
  // Control first, then V with Control held.
  EXPECT_EQ(window.keysymOf(presses.back().first), XTestPasteKeystroke::kPasteKeysym);
  EXPECT_TRUE(presses.back().second & XCB_MOD_MASK_CONTROL);
}

TEST_F(X11WindowActionsTest, theLauncherNeverCountsAsTheFrontmostApplication) {
  openNote("Shopping list");
  auto frontmost = std::make_shared<WindowManagerFrontmostApp>(windows_);
  FrontmostApp::setShared(frontmost);
  frontmost->rememberBeforeLauncherShows();

  LauncherLikeWindow launcher;
  ASSERT_TRUE(eventually([&launcher] {
    platformtest::runProgram({"xdotool", "windowactivate", launcher.id()});
    return activeWindowName() == "Orvanta";
  }));

  const FrontmostApp::Context context = frontmost->current();
  EXPECT_EQ(context.appName, "Xmessage");
  EXPECT_EQ(ProvenanceService({.attributes = platformDefault<ExtendedAttributes>(),
                               .frontmost = frontmost})
                .getFrontmostAppContext(),
            context);
  ManualMainLoop loop;
  EXPECT_EQ(LiveServices::launcher(loop).frontmostAppName(), "Xmessage");
  // A later showing while a launcher window is still in front keeps the earlier answer.
  frontmost->rememberBeforeLauncherShows();
  EXPECT_EQ(frontmost->current().appName, "Xmessage");
  FrontmostApp::setShared(nullptr);
}

TEST_F(X11WindowActionsTest, theFrontWindowCarriesItsIdTitleAndProcessAndMarksTheLauncher) {
  openNote("Quarterly report 2024");
  const WindowManagerFrontmostApp frontmost(windows_);
  const auto note = frontmost.frontWindow();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "Quarterly report 2024");
  EXPECT_EQ(std::to_string(note->windowId), windowOf("Quarterly report 2024"));
  EXPECT_EQ(note->application.appName, "Xmessage");
  // Xt programs name no process; when one does, it is the note's.
  EXPECT_TRUE(note->processId == 0 || note->processId == notes_.back()->pid()) << note->processId;
  EXPECT_FALSE(note->isLauncher);

  LauncherLikeWindow launcher;
  ASSERT_TRUE(eventually([&launcher] {
    platformtest::runProgram({"xdotool", "windowactivate", launcher.id()});
    return activeWindowName() == "Orvanta";
  }));
  const auto ours = frontmost.frontWindow();
  ASSERT_TRUE(ours);
  EXPECT_TRUE(ours->isLauncher);
  EXPECT_EQ(ours->title, "Orvanta");
}

}  // namespace
}  // namespace mivora
