#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ScopedEnvironment.h"
#include "platform/fake/FakeWindowManager.h"
#include "platform/linux/NullWindowManager.h"
#include "platform/linux/WindowManagerFrontmostApp.h"
#include "platform/linux/X11WindowManager.h"
#include "platform/linux/XTestPasteKeystroke.h"

namespace mivora {
namespace {

using platformtest::ScopedEnvironment;

TEST(XTestPasteKeystrokeTest, findsTheKeyOfAKeysymUnshiftedFirst) {
  constexpr xcb_keysym_t v = XTestPasteKeystroke::kPasteKeysym;
  constexpr xcb_keysym_t shiftedV = 0x0056;  // V
  constexpr xcb_keysym_t control = XTestPasteKeystroke::kControlKeysym;
  // Keys 8, 9, 10, 11 with two levels each.
  const std::vector<xcb_keysym_t> mapping = {0x61, 0x41, 0x7a, v, v, shiftedV, control, 0};
  struct Case {
    const char* name;
    xcb_keysym_t keysym;
    std::optional<xcb_keycode_t> expected;
  };
  const std::vector<Case> cases = {
      {"unshifted beats an earlier shifted key", v, 10},
      {"a modifier key", control, 11},
      {"only shifted", 0x41, 8},
      {"on no key", 0xffe9, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XTestPasteKeystroke::keycodeFor(c.keysym, mapping, /*keysymsPerKeycode=*/2,
                                              /*firstKeycode=*/8),
              c.expected)
        << c.name;
  }
}

TEST(X11DesktopTest, withoutADisplayNothingIsTypedOrFound) {
  ScopedEnvironment display("DISPLAY", nullptr);

  EXPECT_EQ(X11WindowManager::connect(), nullptr);
  EXPECT_FALSE(XTestPasteKeystroke().send());
}

TEST(X11DesktopTest, theWindowManagerWithoutWindowsDoesNothing) {
  NullWindowManager windows;

  EXPECT_EQ(windows.frontmostApplication(), std::nullopt);
  EXPECT_TRUE(windows.runningApplications().empty());
  EXPECT_FALSE(windows.isRunning("org.gnome.Nautilus"));
  EXPECT_FALSE(windows.activate("org.gnome.Nautilus"));
  EXPECT_FALSE(windows.hide("org.gnome.Nautilus"));
  EXPECT_FALSE(windows.quit("org.gnome.Nautilus"));
  EXPECT_FALSE(windows.raiseWindow("org.gnome.Nautilus", "Home"));
}

TEST(X11DesktopTest, theFrontmostApplicationIsTheOneWithTheFocusedWindow) {
  auto windows = std::make_shared<FakeWindowManager>();
  windows->setRunning({{"org.gnome.Nautilus", "Files"}, {"firefox-esr", "Firefox"}});
  const WindowManagerFrontmostApp frontmost(windows);
  EXPECT_EQ(frontmost.current(), FrontmostApp::Context{});

  windows->setFrontmost("firefox-esr");

  EXPECT_EQ(frontmost.current(), (FrontmostApp::Context{"Firefox", "firefox-esr"}));
}

TEST(X11DesktopTest, anApplicationWithoutWindowsIsNotRunning) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X11 display; DISPLAY is unset";
  const auto windows = X11WindowManager::connect();
  ASSERT_NE(windows, nullptr);

  EXPECT_FALSE(windows->isRunning("mivora-no-such-application"));
  EXPECT_FALSE(windows->activate("mivora-no-such-application"));
  EXPECT_FALSE(windows->raiseWindow("mivora-no-such-application", "Title"));
  for (const auto& application : windows->runningApplications()) {
    EXPECT_FALSE(application.id.empty());
  }
}

}  // namespace
}  // namespace mivora
