#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/UserSettings.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "platform/Openbox.h"
#include "platform/ScopedEnvironment.h"
#include "platform/XvfbServer.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/X11GlobalShortcut.h"

namespace mivora {
namespace {

using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;

// Another client of the display that holds Shift+Alt+Space.
class KeyHolder {
 public:
  explicit KeyHolder(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* keys = xcb_key_symbols_get_keycode(symbols, ' ');
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::free(xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1,
                                          keys[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    std::free(keys);
    xcb_key_symbols_free(symbols);
  }
  ~KeyHolder() { xcb_disconnect(connection_); }

 private:
  xcb_connection_t* connection_;
};

// The General page's hot-key picker over the real X11 grab: what it chooses opens the
// launcher at once, without a restart.
class GeneralPageHotkeyTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"}) {
      if (!platformtest::isOnPath(tool)) GTEST_SKIP() << "needs " << tool;
    }
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    windowManager_ = platformtest::startOpenbox();
    ASSERT_NE(windowManager_, nullptr) << "openbox did not start";
    shortcuts_ = X11GlobalShortcut::connect(loop_, log_);
    ASSERT_NE(shortcuts_, nullptr);
    UserSettings::Hooks hooks;
    hooks.updateShortcut = [this](std::uint32_t keyCode, std::uint32_t modifiers) {
      shortcuts_->updateShortcut(keyCode, modifiers);
    };
    settings_->setHooks(hooks);
    shortcuts_->registerShortcut([this] { ++opened_; }, settings_->hotkeyKeyCode(),
                                 settings_->hotkeyModifiers());
    ASSERT_TRUE(shortcuts_->isRegistered()) << log_.str();
    model_ = std::make_unique<GeneralPageModel>(settings_, shortcuts_);
  }
  void TearDown() override {
    if (shortcuts_) shortcuts_->unregister();
    model_.reset();
    shortcuts_.reset();
    windowManager_.reset();
    display_.reset();
    server_.reset();
  }

  // How often typing the keys (xdotool's words, one after the other) opened the launcher:
  // counted 50 ms after the first opening, or after a second when none came.
  int openings(const std::string& keys) {
    std::vector<std::string> command = {"xdotool", "key"};
    std::istringstream words(keys);
    for (std::string word; words >> word;) command.push_back(word);
    EXPECT_TRUE(platformtest::runProgram(command));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (opened_ == 0 && std::chrono::steady_clock::now() < deadline) {
      loop_.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop_.runPending();
    return std::exchange(opened_, 0);
  }
  bool opens(const std::string& keys) { return openings(keys) > 0; }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ScopedEnvironment> display_;
  std::unique_ptr<platformtest::BackgroundProgram> windowManager_;
  ManualMainLoop loop_;
  std::ostringstream log_;
  std::shared_ptr<X11GlobalShortcut> shortcuts_;
  std::shared_ptr<InMemoryDefaultsStore> store_ = std::make_shared<InMemoryDefaultsStore>();
  std::shared_ptr<UserSettings> settings_ =
      std::make_shared<UserSettings>(store_, std::make_shared<FakeLoginItemService>());
  std::unique_ptr<GeneralPageModel> model_;
  int opened_ = 0;
};

TEST_F(GeneralPageHotkeyTest, choosingCtrlSpaceMovesTheLauncherToCtrlSpaceAtOnce) {
  ASSERT_TRUE(opens("alt+space"));
  model_->applyHotkey("⌃ Space");
  EXPECT_FALSE(model_->notice());
  EXPECT_TRUE(opens("ctrl+space"));
  // Alt+Space no longer opens it: the Ctrl+Space typed after it is the one opening. (The
  // display delivers the presses in order, so waiting on that opening needs no second's wait.)
  EXPECT_EQ(openings("alt+space ctrl+space"), 1);
  EXPECT_EQ(store_->storedValue("general_hotkey_display_name"), DefaultsValue(std::string("⌃ Space")));
}

TEST_F(GeneralPageHotkeyTest, aCombinationAnotherClientHoldsKeepsThePreviousKey) {
  KeyHolder holder(server_->display());
  model_->applyHotkey("⇧ ⌥ Space");
  EXPECT_EQ(model_->hotkey(), "⌥ Space");
  ASSERT_TRUE(model_->notice());
  EXPECT_EQ(*model_->notice(), "Shift+Alt+Space is taken by another program. Alt+Space still opens Orvanta.");
  EXPECT_TRUE(opens("alt+space")) << "the previous key still opens the launcher";
  EXPECT_NE(log_.str().find("Failed to register the new hot key Shift+Alt+Space"), std::string::npos) << log_.str();
}

}  // namespace
}  // namespace mivora
