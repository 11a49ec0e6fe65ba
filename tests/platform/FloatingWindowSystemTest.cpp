#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScopedEnvironment.h"
#include "XvfbServer.h"
#include "platform/linux/X11FloatingWindowSystem.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {
namespace {

using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;

struct Rectangle {
  int x, y, width, height;
};

std::vector<Rectangle> rectanglesOf(const std::vector<std::uint32_t>& region) {
  std::vector<Rectangle> rectangles;
  for (std::size_t at = 0; at + 3 < region.size(); at += 4) {
    rectangles.push_back({static_cast<int>(region[at]), static_cast<int>(region[at + 1]),
                          static_cast<int>(region[at + 2]), static_cast<int>(region[at + 3])});
  }
  return rectangles;
}

// Whether the pixel lies inside the rounded rectangle at 0,0.
bool insideRounded(double x, double y, int width, int height, int radius) {
  const double cornerX = std::clamp(x, double(radius), double(width - radius));
  const double cornerY = std::clamp(y, double(radius), double(height - radius));
  return std::hypot(x - cornerX, y - cornerY) <= radius + 1e-9;
}

TEST(BlurRegionTest, coversEveryRowOnceAndStaysInsideTheRoundedCorners) {
  struct Case {
    const char* name;
    int width, height, radius;
  };
  const std::vector<Case> cases = {
      {"the launcher bar", 680, 64, 16}, {"with the preview", 980, 400, 24},
      {"a square corner", 300, 40, 0},   {"a radius larger than half the height", 200, 20, 30},
      {"a tiny radius", 100, 50, 2},
  };
  for (const Case& c : cases) {
    const auto rectangles =
        rectanglesOf(X11FloatingWindowSystem::blurRegion(0, 0, c.width, c.height, c.radius));
    std::vector<int> coverage(c.height, 0);
    for (const Rectangle& r : rectangles) {
      for (int row = r.y; row < r.y + r.height; ++row) ++coverage.at(row);
      // The corners of each pixel at the rectangle's corners lie inside the rounding.
      for (const auto& [x, y] : {std::pair{r.x, r.y},
                                 {r.x + r.width, r.y},
                                 {r.x, r.y + r.height},
                                 {r.x + r.width, r.y + r.height}}) {
        EXPECT_TRUE(insideRounded(x, y, c.width, c.height, std::min(c.radius, c.height / 2)))
            << c.name << ": " << x << "," << y;
      }
    }
    EXPECT_EQ(coverage, std::vector<int>(c.height, 1)) << c.name;
    EXPECT_LE(rectangles.size(), 9U) << c.name << ": a few rectangles";
  }
}

TEST(BlurRegionTest, isAPlainRectangleWithoutRadiusAndEmptyWithoutSize) {
  EXPECT_EQ(X11FloatingWindowSystem::blurRegion(4, 6, 680, 64, 0),
            (std::vector<std::uint32_t>{4, 6, 680, 64}));
  EXPECT_TRUE(X11FloatingWindowSystem::blurRegion(0, 0, 0, 64, 16).empty());
}

// A bare X server (no window manager) and a second client of it that plays the parts the
// test needs: the panel's owner, a window manager, a compositor.
class X11FloatingWindowSystemTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (platformtest::isOnPath("Xvfb")) server_ = XvfbServer::start().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!platformtest::isOnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    other_ = XcbConnection::open();
    ASSERT_NE(other_, nullptr);
    system_ = X11FloatingWindowSystem::connect();
    ASSERT_NE(system_, nullptr);
    window_ = xcb_generate_id(other_->get());
    xcb_create_window(other_->get(), XCB_COPY_FROM_PARENT, window_, other_->root(), 0, 0, 680, 64,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync();
  }
  void TearDown() override {
    if (other_) {
      xcb_delete_property(other_->get(), other_->root(), other_->atom("_NET_SUPPORTING_WM_CHECK"));
      sync();
    }
    system_.reset();
    stranger_.reset();
    other_.reset();
    display_.reset();
  }

  // A round trip, so every request sent before has been handled.
  void sync() {
    std::free(
        xcb_get_input_focus_reply(other_->get(), xcb_get_input_focus(other_->get()), nullptr));
  }

  void focusOn(xcb_window_t window) {
    xcb_set_input_focus(other_->get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
  }
  // A mapped window made by the client that made the panel's window.
  xcb_window_t windowOfThisProgram() {
    const xcb_window_t window = xcb_generate_id(other_->get());
    xcb_create_window(other_->get(), XCB_COPY_FROM_PARENT, window, other_->root(), 0, 100, 200,
                      50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(other_->get(), window);
    sync();
    return window;
  }
  // A mapped window made by another client; mapped by this one, which a window manager it
  // plays is not asked about.
  xcb_window_t windowOfAnotherProgram() {
    if (!stranger_) stranger_ = XcbConnection::open();
    const xcb_window_t window = xcb_generate_id(stranger_->get());
    xcb_create_window(stranger_->get(), XCB_COPY_FROM_PARENT, window, stranger_->root(), 0, 200,
                      200, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::free(xcb_get_input_focus_reply(stranger_->get(), xcb_get_input_focus(stranger_->get()),
                                        nullptr));
    xcb_map_window(other_->get(), window);
    sync();
    return window;
  }

  std::vector<std::uint32_t> cardinals(xcb_window_t window, const std::string& name) {
    const auto value = other_->property(window, other_->atom(name));
    if (!value) return {};
    std::vector<std::uint32_t> numbers(value->bytes.size() / 4);
    std::memcpy(numbers.data(), value->bytes.data(), numbers.size() * 4);
    return numbers;
  }
  std::set<xcb_atom_t> atoms(const std::vector<std::string>& names) {
    std::set<xcb_atom_t> result;
    for (const std::string& name : names) result.insert(other_->atom(name));
    return result;
  }

  // Becomes the window manager: requests to root windows come to this client.
  void actAsWindowManager() {
    const std::uint32_t mask =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(other_->get(), other_->root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_window_t check = xcb_generate_id(other_->get());
    xcb_create_window(other_->get(), XCB_COPY_FROM_PARENT, check, other_->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const xcb_window_t window : {other_->root(), check}) {
      xcb_change_property(other_->get(), XCB_PROP_MODE_REPLACE, window,
                          other_->atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &check);
    }
    sync();
  }

  struct Message {
    std::string type;
    std::vector<std::uint32_t> data;
    bool operator==(const Message&) const = default;
  };
  // The client messages about the panel's window that reached the window manager.
  std::vector<Message> messagesToWindowManager(std::size_t expected) {
    std::vector<Message> messages;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (messages.size() < expected && std::chrono::steady_clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(other_->get());
      if (event == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->window == window_) {
          messages.push_back(
              {atomName(message->type), {message->data.data32, message->data.data32 + 5}});
        }
      }
      std::free(event);
    }
    return messages;
  }
  std::string atomName(xcb_atom_t atom) {
    auto* reply =
        xcb_get_atom_name_reply(other_->get(), xcb_get_atom_name(other_->get(), atom), nullptr);
    std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
  }

  static XvfbServer* server_;
  std::unique_ptr<ScopedEnvironment> display_;
  std::unique_ptr<XcbConnection> other_;
  std::unique_ptr<XcbConnection> stranger_;
  std::shared_ptr<X11FloatingWindowSystem> system_;
  xcb_window_t window_ = XCB_NONE;
};

XvfbServer* X11FloatingWindowSystemTest::server_ = nullptr;

TEST_F(X11FloatingWindowSystemTest, anUnmappedPanelGetsTheFloatingStatesBesideItsOwn) {
  const xcb_atom_t modal = other_->atom("_NET_WM_STATE_MODAL");
  xcb_change_property(other_->get(), XCB_PROP_MODE_REPLACE, window_, other_->atom("_NET_WM_STATE"),
                      XCB_ATOM_ATOM, 32, 1, &modal);
  sync();

  system_->makeFloatingPanel(window_);
  sync();

  const auto states = cardinals(window_, "_NET_WM_STATE");
  EXPECT_EQ(std::set<xcb_atom_t>(states.begin(), states.end()),
            atoms({"_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                   "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));
  EXPECT_EQ(cardinals(window_, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFF});
}

TEST_F(X11FloatingWindowSystemTest, aManagedPanelAsksTheWindowManagerToFloatIt) {
  actAsWindowManager();

  system_->makeFloatingPanel(window_);

  const xcb_atom_t add = 1;
  const std::uint32_t application = 1;
  EXPECT_EQ(messagesToWindowManager(3),
            (std::vector<Message>{
                {"_NET_WM_STATE",
                 {add, other_->atom("_NET_WM_STATE_ABOVE"), other_->atom("_NET_WM_STATE_STICKY"),
                  application, 0}},
                {"_NET_WM_STATE",
                 {add, other_->atom("_NET_WM_STATE_SKIP_TASKBAR"),
                  other_->atom("_NET_WM_STATE_SKIP_PAGER"), application, 0}},
                {"_NET_WM_DESKTOP", {0xFFFFFFFF, application, 0, 0, 0}},
            }));
}

TEST_F(X11FloatingWindowSystemTest, activationGoesThroughTheWindowManagerWhenOneRuns) {
  actAsWindowManager();

  system_->activate(window_, /*timestamp=*/1234);

  const std::uint32_t application = 1;
  EXPECT_EQ(messagesToWindowManager(1),
            (std::vector<Message>{{"_NET_ACTIVE_WINDOW", {application, 1234, XCB_NONE, 0, 0}}}));
}

TEST_F(X11FloatingWindowSystemTest, withoutAWindowManagerActivationFocusesTheWindow) {
  xcb_map_window(other_->get(), window_);
  sync();

  system_->activate(window_, /*timestamp=*/0);
  sync();

  auto* focus =
      xcb_get_input_focus_reply(other_->get(), xcb_get_input_focus(other_->get()), nullptr);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->focus, window_);
  std::free(focus);
}

TEST_F(X11FloatingWindowSystemTest, aLossOfFocusCountsOnceTheActivatedWindowHeldItAndItLeft) {
  const xcb_window_t other = windowOfAnotherProgram();
  xcb_map_window(other_->get(), window_);
  focusOn(other);

  system_->activate(window_, /*timestamp=*/0);  // no window manager: it takes the focus itself
  EXPECT_FALSE(system_->hasLostFocusSinceActivation(window_));

  // A keyboard grab, as a hot key's press makes, moves the focus only for the grab.
  std::free(xcb_grab_keyboard_reply(
      other_->get(),
      xcb_grab_keyboard(other_->get(), 1, other_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                        XCB_GRAB_MODE_ASYNC),
      nullptr));
  xcb_ungrab_keyboard(other_->get(), XCB_CURRENT_TIME);
  sync();
  EXPECT_FALSE(system_->hasLostFocusSinceActivation(window_));

  // Back to the window it was on at the activation: held and left, so lost.
  focusOn(other);
  EXPECT_TRUE(system_->hasLostFocusSinceActivation(window_));
  EXPECT_FALSE(system_->hasLostFocusSinceActivation(other));

  // Activated again, it starts over.
  system_->activate(window_, /*timestamp=*/0);
  EXPECT_FALSE(system_->hasLostFocusSinceActivation(window_));
  focusOn(other);
  EXPECT_TRUE(system_->hasLostFocusSinceActivation(window_));
}

// Activated while a window manager has not acted yet, the window never receives the focus
// before it moves: where the focus is then decides, whatever events came or did not come.
TEST_F(X11FloatingWindowSystemTest, aFocusMoveBeforeTheActivatedWindowEverHeldItIsDecidedByWhereItIs) {
  actAsWindowManager();
  xcb_map_window(other_->get(), window_);
  const xcb_window_t before = windowOfAnotherProgram();
  focusOn(before);
  struct Case {
    const char* name;
    xcb_window_t focus;
    bool lost;
  };
  const std::vector<Case> cases = {
      {"still where it was (the window manager has not acted yet)", before, false},
      {"on another program's window", windowOfAnotherProgram(), true},
      {"on no window", XCB_NONE, true},
      {"on a window of the same program", windowOfThisProgram(), false},
      {"on the window itself", window_, false},
  };
  for (const Case& c : cases) {
    focusOn(before);
    system_->activate(window_, /*timestamp=*/0);
    focusOn(c.focus);
    EXPECT_EQ(system_->hasLostFocusSinceActivation(window_), c.lost) << c.name;
  }
}

TEST_F(X11FloatingWindowSystemTest, aCompositorIsTheOwnerOfTheScreensSelection) {
  EXPECT_FALSE(system_->hasCompositor());

  xcb_set_selection_owner(other_->get(), window_, other_->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
  sync();

  EXPECT_TRUE(system_->hasCompositor());
}

TEST_F(X11FloatingWindowSystemTest, theBlurRegionIsSetForASizeAndRemovedForNone) {
  system_->setBlurBehind(window_, 0, 0, 680, 64, 16);
  sync();
  EXPECT_EQ(cardinals(window_, "_KDE_NET_WM_BLUR_BEHIND_REGION"),
            X11FloatingWindowSystem::blurRegion(0, 0, 680, 64, 16));

  system_->setBlurBehind(window_, 0, 0, 0, 0, 16);
  sync();
  EXPECT_EQ(other_->property(window_, other_->atom("_KDE_NET_WM_BLUR_BEHIND_REGION")),
            std::nullopt);
}

}  // namespace
}  // namespace mivora
