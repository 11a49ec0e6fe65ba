#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScopedEnvironment.h"
#include "XvfbServer.h"
#include "core/runtime/ManualMainLoop.h"
#include "platform/linux/NullGlobalShortcut.h"
#include "platform/linux/VirtualKeyCodes.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

using platformtest::runProgram;
using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;

constexpr std::uint32_t kSpace = 49;
constexpr std::uint32_t kReturn = 36;

TEST(VirtualKeyCodesTest, storedKeyCodesNameTheKeysOfTheKeyboard) {
  struct Case {
    const char* name;
    std::uint32_t keyCode;
    xcb_keysym_t keysym;
  };
  const std::vector<Case> cases = {
      {"Space", 49, ' '},
      {"Return", 36, 0xff0d},
      {"Escape", 53, 0xff1b},
      {"Tab", 48, 0xff09},
      {"Delete", 51, 0xff08},
      {"forward delete", 117, 0xffff},
      {"A", 0, 'a'},
      {"S", 1, 's'},
      {"Z", 6, 'z'},
      {"1", 18, '1'},
      {"0", 29, '0'},
      {"5", 23, '5'},
      {"left arrow", 123, 0xff51},
      {"right arrow", 124, 0xff53},
      {"down arrow", 125, 0xff54},
      {"up arrow", 126, 0xff52},
      {"F1", 122, 0xffbe},
      {"F12", 111, 0xffc9},
      {"comma", 43, ','},
      {"grave", 50, '`'},
      {"keypad 0", 82, 0xffb0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysymFor(c.keyCode), c.keysym) << c.name;
    EXPECT_EQ(keyCodeFor(c.keysym), c.keyCode) << c.name;
  }
  EXPECT_EQ(keyCodeFor('A'), 0U) << "a shifted letter is the same key";
  EXPECT_EQ(keysymFor(52), std::nullopt) << "no key has code 52";
  EXPECT_EQ(keyCodeFor(0x20ac), std::nullopt) << "no key of the table types the euro sign";
}

TEST(VirtualKeyCodesTest, everyKeyOfTheTableTranslatesBothWays) {
  std::set<std::uint32_t> keyCodes;
  std::set<xcb_keysym_t> keysyms;
  for (const VirtualKey& key : virtualKeys()) {
    EXPECT_TRUE(keyCodes.insert(key.keyCode).second) << "key code " << key.keyCode << " twice";
    EXPECT_TRUE(keysyms.insert(key.keysym).second) << "keysym " << key.keysym << " twice";
    EXPECT_EQ(keyCodeFor(*keysymFor(key.keyCode)), key.keyCode) << "key code " << key.keyCode;
  }
  EXPECT_GE(keyCodes.size(), 110U) << "the whole keyboard";
}

TEST(VirtualKeyCodesTest, storedModifierMasksBecomeXModifiers) {
  struct Case {
    const char* name;
    std::uint32_t storedMask;
    std::uint16_t xMask;
  };
  const std::vector<Case> cases = {
      {"Command", 256, XCB_MOD_MASK_4},
      {"Shift", 512, XCB_MOD_MASK_SHIFT},
      {"Option", 2048, XCB_MOD_MASK_1},
      {"Control", 4096, XCB_MOD_MASK_CONTROL},
      {"right Option", 16384, XCB_MOD_MASK_1},
      {"Control and Option", 4096 | 2048, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
      {"Command and Shift", 256 | 512, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT},
      {"none", 0, 0},
      {"Caps Lock is no modifier of a hot key", 1024, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(xModifiersFor(c.storedMask), c.xMask) << c.name;
}

TEST(GlobalShortcutTest, withoutADisplayNothingIsRegisteredAndTheLogSaysWhy) {
  ScopedEnvironment display("DISPLAY", nullptr);
  ManualMainLoop loop;
  EXPECT_EQ(X11GlobalShortcut::connect(loop, std::cout), nullptr);

  GlobalShortcutManager::setShared(nullptr);
  std::vector<std::string> noted;
  {
    const testenv::FailureLines failures;
    GlobalShortcutManager::shared(loop)->registerShortcut([] {}, kSpace, kOptionKeyMask);
    noted = failures.lines();
  }
  std::erase_if(noted, [](const std::string& line) { return !line.starts_with("hot key: "); });
  EXPECT_EQ(noted, std::vector<std::string>{"hot key: Global hot key unavailable: no X display"});
  GlobalShortcutManager::setShared(nullptr);
}

// A private X server with fast key repeat, so holding a key repeats within a short test.
class X11GlobalShortcutTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!platformtest::isOnPath("Xvfb") || !platformtest::isOnPath("xdotool")) return;
    server_ = XvfbServer::start({"-ardelay", "40", "-arinterval", "20"}).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!platformtest::isOnPath("Xvfb") || !platformtest::isOnPath("xdotool")) {
      GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    shortcut_ = X11GlobalShortcut::connect(loop_, out_);
    ASSERT_NE(shortcut_, nullptr);
  }
  void TearDown() override {
    shortcut_.reset();
    display_.reset();
  }

  void registerShortcut(std::uint32_t keyCode, std::uint32_t modifiers) {
    shortcut_->registerShortcut([this] { ++triggers_; }, keyCode, modifiers);
  }

  // Types the keys (xdotool's words) and runs the main loop until `expected` triggers have
  // arrived, then a little longer, so late or repeated triggers would be counted too.
  int triggersAfter(const std::vector<std::string>& keys, int expected) {
    constexpr auto kDeliveryTimeout = std::chrono::seconds(1);
    constexpr auto kSettleTime = std::chrono::milliseconds(80);
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), keys.begin(), keys.end());
    EXPECT_TRUE(runProgram(command));
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryTimeout;
    while (triggers_ < expected && std::chrono::steady_clock::now() < deadline) {
      loop_.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(kSettleTime);
    loop_.runPending();
    return std::exchange(triggers_, 0);
  }

  static XvfbServer* server_;
  std::unique_ptr<ScopedEnvironment> display_;
  ManualMainLoop loop_;
  std::ostringstream out_;
  std::shared_ptr<X11GlobalShortcut> shortcut_;
  int triggers_ = 0;
};

XvfbServer* X11GlobalShortcutTest::server_ = nullptr;

// Another client of the display, holding a grab of its own.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)),
        symbols_(xcb_key_symbols_alloc(connection_)) {}
  ~OtherClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
  }

  // The X error code of grabbing the key with the modifiers; 0 when it is granted.
  int grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
    xcb_keycode_t* keys = xcb_key_symbols_get_keycode(symbols_, keysym);
    const xcb_keycode_t key = keys[0];
    std::free(keys);
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, /*owner_events=*/0, root(), modifiers, key,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const int code = error ? error->error_code : 0;
    std::free(error);
    return code;
  }

 private:
  xcb_window_t root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }

  xcb_connection_t* connection_;
  xcb_key_symbols_t* symbols_;
};

TEST_F(X11GlobalShortcutTest, eachPressTriggersOnceWhateverTheLockKeys) {
  registerShortcut(kSpace, kOptionKeyMask);
  ASSERT_EQ(out_.str(), "");

  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"a press", {"key", "alt+space"}},
      {"with Caps Lock on", {"key", "Caps_Lock", "alt+space", "Caps_Lock"}},
      {"with Num Lock on", {"key", "Num_Lock", "alt+space", "Num_Lock"}},
      {"held while the key repeats",
       {"keydown", "alt+space", "sleep", "0.25", "keyup", "space", "alt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(triggersAfter(c.keys, 1), 1) << c.name;
  EXPECT_NE(shortcut_->lastTriggerTime(), 0U);
  EXPECT_EQ(triggersAfter({"key", "space", "ctrl+space", "alt+Return"}, 0), 0)
      << "other combinations";
}

TEST_F(X11GlobalShortcutTest, onlyTheLastUpdatedCombinationStaysRegistered) {
  registerShortcut(kSpace, kOptionKeyMask);
  shortcut_->updateShortcut(kSpace, kControlKeyMask);
  shortcut_->updateShortcut(kReturn, kControlKeyMask | kShiftKeyMask);

  EXPECT_EQ(triggersAfter({"key", "alt+space", "ctrl+space"}, 0), 0);
  EXPECT_EQ(triggersAfter({"key", "ctrl+shift+Return"}, 1), 1);
  EXPECT_EQ(out_.str(), "");
  OtherClient other(server_->display());
  EXPECT_EQ(other.grab(' ', XCB_MOD_MASK_1), 0) << "Alt+Space was released";
}

TEST_F(X11GlobalShortcutTest, aCombinationAnotherClientHoldsFailsWithBadAccess) {
  OtherClient other(server_->display());
  ASSERT_EQ(other.grab(' ', XCB_MOD_MASK_1), 0);

  registerShortcut(kSpace, kOptionKeyMask);

  EXPECT_EQ(out_.str(),
            "Failed to register the hot key Alt+Space: it is used by another program (X error "
            "10). Choose another shortcut in Orvanta's Settings, General.\n"
            "Orvanta is still reachable from its tray icon and with `orvanta --toggle`.\n");
  EXPECT_TRUE(shortcut_->isTakenByAnotherProgram());
  out_.str("");
  shortcut_->updateShortcut(kSpace, kOptionKeyMask | kShiftKeyMask);
  EXPECT_EQ(out_.str(), "") << "Shift+Alt+Space is free";
  EXPECT_FALSE(shortcut_->isTakenByAnotherProgram());
  EXPECT_EQ(other.grab(' ', XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK), 0)
      << "the failed registration kept no grab under Caps Lock either";
}

TEST_F(X11GlobalShortcutTest, anUpdateToAHeldCombinationSaysSoAndUnregisterReleasesTheKey) {
  OtherClient other(server_->display());
  ASSERT_EQ(other.grab(0xff0d, XCB_MOD_MASK_CONTROL), 0);
  registerShortcut(kSpace, kOptionKeyMask);

  shortcut_->updateShortcut(kReturn, kControlKeyMask);
  EXPECT_EQ(out_.str(),
            "Failed to register the new hot key Ctrl+Enter: it is used by another program (X "
            "error 10). Choose another shortcut in Orvanta's Settings, General.\n");
  EXPECT_EQ(triggersAfter({"key", "alt+space"}, 0), 0) << "the old combination is gone";

  shortcut_->updateShortcut(kSpace, kOptionKeyMask);
  shortcut_->unregister();
  EXPECT_EQ(triggersAfter({"key", "alt+space"}, 0), 0);
  EXPECT_EQ(other.grab(' ', XCB_MOD_MASK_1), 0);
}

}  // namespace
}  // namespace mivora
