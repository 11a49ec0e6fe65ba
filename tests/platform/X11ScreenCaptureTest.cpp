#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Eventually.h"
#include "ScopedEnvironment.h"
#include "SuiteDesktop.h"
#include "platform/linux/X11ScreenCapture.h"

// The on-screen windows and their pictures against real X clients (xmessage) under a private
// X server with a window manager.
namespace mivora {
namespace {

using platformtest::BackgroundProgram;
using platformtest::eventually;
using platformtest::ScopedEnvironment;
using platformtest::SuiteDesktop;

// One display and window manager for the suite; each case waits until its windows are gone.
class X11ScreenCaptureTest : public testing::Test {
 protected:
  static bool hasTools() {
    for (const char* program : {"Xvfb", "openbox", "xmessage", "xdotool", "xprop"}) {
      if (!platformtest::isOnPath(program)) return false;
    }
    return true;
  }
  static void SetUpTestSuite() {
    if (hasTools()) desktop_ = new SuiteDesktop({"-screen", "0", "1280x1024x24"});
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    if (!hasTools()) GTEST_SKIP() << "needs Xvfb, openbox, xmessage, xdotool and xprop";
    ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", desktop_->display().c_str());
    capture_ = X11ScreenCapture::connect();
    ASSERT_NE(capture_, nullptr);
  }
  void TearDown() override {
    notes_.clear();
    if (capture_) {
      EXPECT_TRUE(eventually([this] { return capture_->onScreenWindows().empty(); }))
          << "a window of this case is left";
    }
    capture_.reset();
    display_.reset();
  }

  // An xmessage window with this title; its process id.
  pid_t openNote(const std::string& title) {
    notes_.push_back(std::make_unique<BackgroundProgram>(
        std::vector<std::string>{"xmessage", "-title", title, "note " + title}));
    return notes_.back()->pid();
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> found;
    for (const OnScreenWindow& window : capture_->onScreenWindows()) found.push_back(window.title);
    return found;
  }

  static inline SuiteDesktop* desktop_ = nullptr;
  std::unique_ptr<ScopedEnvironment> display_;
  std::shared_ptr<X11ScreenCapture> capture_;
  std::vector<std::unique_ptr<BackgroundProgram>> notes_;
};

TEST_F(X11ScreenCaptureTest, listsViewableWindowsFrontFirstWithProcessOwnerAndSize) {
  EXPECT_TRUE(capture_->hasAccess());
  const pid_t first = openNote("Quarterly report 2024");
  ASSERT_TRUE(eventually([this] { return titles() == std::vector<std::string>{"Quarterly report 2024"}; }))
      << testing::PrintToString(titles());
  openNote("Second note");
  ASSERT_TRUE(eventually([this] { return titles().size() == 2 && titles().front() == "Second note"; }))
      << testing::PrintToString(titles());

  // Xaw does not set _NET_WM_PID; the test sets it as other toolkits do.
  const std::string behindId = std::to_string(capture_->onScreenWindows().back().number);
  ASSERT_TRUE(platformtest::runProgram({"xprop", "-id", behindId, "-f", "_NET_WM_PID", "32c",
                                        "-set", "_NET_WM_PID", std::to_string(first)}));
  ASSERT_TRUE(eventually([this] { return capture_->onScreenWindows().back().processId != 0; }));
  const OnScreenWindow behind = capture_->onScreenWindows().back();
  EXPECT_EQ(behind.title, "Quarterly report 2024");
  EXPECT_EQ(behind.processId, first);
  EXPECT_EQ(capture_->onScreenWindows().front().processId, 0);
  EXPECT_EQ(behind.owner, "Xmessage");
  EXPECT_GT(behind.width, 0);
  EXPECT_GT(behind.height, 0);

  // Iconified windows are not on the screen.
  ASSERT_TRUE(platformtest::runProgram(
      {"xdotool", "windowminimize", std::to_string(capture_->onScreenWindows().front().number)}));
  EXPECT_TRUE(eventually([this] { return titles() == std::vector<std::string>{"Quarterly report 2024"}; }))
      << testing::PrintToString(titles());
}

TEST_F(X11ScreenCaptureTest, screenshotsAWindowAtItsSizeAndNamesTheErrorOfAGoneOne) {
  openNote("Quarterly report 2024");
  ASSERT_TRUE(eventually([this] { return !capture_->onScreenWindows().empty(); }));
  const OnScreenWindow window = capture_->onScreenWindows().front();

  WindowScreenshot shot;
  ASSERT_TRUE(eventually([&] {
    shot = capture_->screenshot(window.number);
    return shot.image.has_value();
  })) << shot.error;
  EXPECT_EQ(shot.image->width, window.width);
  EXPECT_EQ(shot.image->height, window.height);
  EXPECT_EQ(shot.image->pixels.size(), shot.image->byteCount());
  // The text drawn on the window's background: more than one colour, every pixel opaque.
  std::set<std::uint32_t> colours;
  bool opaque = true;
  for (std::size_t index = 0; index < shot.image->pixels.size(); index += 4) {
    const std::uint8_t* pixel = shot.image->pixels.data() + index;
    colours.insert(pixel[0] << 16 | pixel[1] << 8 | pixel[2]);
    opaque = opaque && pixel[3] == 255;
  }
  EXPECT_GT(colours.size(), 1U);
  EXPECT_TRUE(opaque);

  notes_.clear();
  ASSERT_TRUE(eventually([this] { return capture_->onScreenWindows().empty(); }));
  const WindowScreenshot gone = capture_->screenshot(window.number);
  EXPECT_FALSE(gone.image.has_value());
  EXPECT_TRUE(gone.error.starts_with("BadWindow")) << gone.error;
}

}  // namespace
}  // namespace mivora
