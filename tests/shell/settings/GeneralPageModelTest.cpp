#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/model/UserSettings.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "platform/fake/FakeGlobalShortcutManager.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/XdgAutostartLoginItem.h"

namespace mivora {
namespace {

using Combination = FakeGlobalShortcutManager::Combination;

constexpr std::uint32_t kSpace = 49;

// The General page over in-memory settings, the real autostart entry and a hot key the test
// presses by hand, wired as the application wires them.
class GeneralPageModelTest : public testing::Test {
 protected:
  GeneralPageModelTest() {
    UserSettings::Hooks hooks;
    hooks.updateShortcut = [this](std::uint32_t keyCode, std::uint32_t modifiers) {
      shortcuts_->updateShortcut(keyCode, modifiers);
    };
    settings_->setHooks(hooks);
    shortcuts_->registerShortcut([this] { ++opened_; }, settings_->hotkeyKeyCode(),
                                 settings_->hotkeyModifiers());
  }

  std::optional<DefaultsValue> stored(const std::string& key) const { return store_->storedValue(key); }

  std::shared_ptr<InMemoryDefaultsStore> store_ = std::make_shared<InMemoryDefaultsStore>();
  std::filesystem::path autostart_ = XdgAutostartLoginItem::defaultEntryLocation();
  std::shared_ptr<UserSettings> settings_ = std::make_shared<UserSettings>(
      store_, std::make_shared<XdgAutostartLoginItem>(autostart_, "/usr/bin/orvanta"));
  std::shared_ptr<FakeGlobalShortcutManager> shortcuts_ =
      std::make_shared<FakeGlobalShortcutManager>();
  GeneralPageModel model_{settings_, shortcuts_};
  int opened_ = 0;
};

TEST_F(GeneralPageModelTest, eachChoiceStoresItsTagKeyAndMaskAndRegistersAtOnce) {
  struct Case {
    const char* tag;
    std::uint32_t mask;
    const char* label;
  };
  const Case cases[] = {
      {"⌥ Space", 2048, "Alt+Space"},          {"⌘ Space", 256, "Super+Space"},
      {"⌃ Space", 4096, "Ctrl+Space"},         {"⇧ ⌥ Space", 2560, "Shift+Alt+Space"},
      {"⌘ ⌥ Space", 2304, "Super+Alt+Space"},
  };
  ASSERT_EQ(GeneralPageModel::hotkeyChoices().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(GeneralPageModel::hotkeyChoices()[i].label, c.label) << c.tag;
    EXPECT_EQ(GeneralPageModel::hotkeyLabel(c.tag), c.label) << c.tag;
    model_.applyHotkey(c.tag);
    EXPECT_EQ(model_.hotkey(), c.tag);
    EXPECT_EQ(stored("general_hotkey_display_name"), DefaultsValue(std::string(c.tag)));
    EXPECT_EQ(stored("general_hotkey_keycode"), DefaultsValue(std::int64_t{kSpace})) << c.tag;
    EXPECT_EQ(stored("general_hotkey_modifiers"), DefaultsValue(std::int64_t{c.mask})) << c.tag;
    EXPECT_EQ(shortcuts_->registered(), (Combination{kSpace, c.mask})) << c.tag;
    EXPECT_FALSE(model_.notice()) << c.tag;
  }
  EXPECT_EQ(GeneralPageModel::modifiersForTag("F13"), 2048U) << "an unknown tag stands for Alt";
}

TEST_F(GeneralPageModelTest, aKeyAnotherProgramHoldsKeepsThePreviousKeyAndSaysSo) {
  shortcuts_->refuse(Combination{kSpace, 4096});
  model_.applyHotkey("⌃ Space");

  EXPECT_EQ(shortcuts_->registered(), (Combination{kSpace, 2048}));
  shortcuts_->press();
  EXPECT_EQ(opened_, 1) << "Alt+Space still opens the launcher";
  EXPECT_EQ(model_.hotkey(), "⌥ Space") << "the picker shows the key in use";
  EXPECT_EQ(stored("general_hotkey_display_name"), DefaultsValue(std::string("⌥ Space")));
  EXPECT_EQ(stored("general_hotkey_modifiers"), DefaultsValue(std::int64_t{2048}));
  ASSERT_TRUE(model_.notice());
  EXPECT_EQ(*model_.notice(), "Ctrl+Space is taken by another program. Alt+Space still opens Orvanta.");

  model_.applyHotkey("⌘ Space");
  EXPECT_EQ(shortcuts_->registered(), (Combination{kSpace, 256}));
  EXPECT_FALSE(model_.notice()) << "a change that took clears the notice";
}

TEST_F(GeneralPageModelTest, aSettingsFileThatCannotBeWrittenPutsTheControlBack) {
  store_->failWrites(true);
  model_.setPreviewPane(true);
  EXPECT_FALSE(model_.previewPane());
  ASSERT_TRUE(model_.notice());
  EXPECT_NE(model_.notice()->find("can't be written"), std::string::npos) << *model_.notice();

  model_.applyHotkey("⌃ Space");
  EXPECT_EQ(model_.hotkey(), "⌥ Space");
  EXPECT_EQ(shortcuts_->registered(), (Combination{kSpace, 2048}));
  ASSERT_TRUE(model_.notice());

  store_->failWrites(false);
  model_.setLearnFromChoices(false);
  EXPECT_FALSE(model_.learnFromChoices());
  EXPECT_FALSE(model_.notice());
}

TEST_F(GeneralPageModelTest, launchAtLoginWritesAndRemovesTheAutostartEntry) {
  ASSERT_FALSE(std::filesystem::exists(autostart_));
  model_.setLaunchAtLogin(true);
  EXPECT_TRUE(model_.launchAtLogin());
  EXPECT_TRUE(std::filesystem::exists(autostart_)) << autostart_;
  model_.setLaunchAtLogin(false);
  EXPECT_FALSE(model_.launchAtLogin());
  EXPECT_FALSE(std::filesystem::exists(autostart_));
}

TEST_F(GeneralPageModelTest, theFourLauncherSwitchesStoreTheirKeys) {
  struct Case {
    const char* key;
    void (GeneralPageModel::*set)(bool);
    bool (GeneralPageModel::*get)() const;
  };
  const Case cases[] = {
      {"ui_preview_pane", &GeneralPageModel::setPreviewPane, &GeneralPageModel::previewPane},
      {"general_auto_paste_clipboard", &GeneralPageModel::setAutoPasteClipboard,
       &GeneralPageModel::autoPasteClipboard},
      {"ui_show_suggestions", &GeneralPageModel::setShowSuggestions,
       &GeneralPageModel::showSuggestions},
      {"learn_from_choices", &GeneralPageModel::setLearnFromChoices,
       &GeneralPageModel::learnFromChoices},
  };
  for (const Case& c : cases) {
    const bool flipped = !(model_.*c.get)();
    (model_.*c.set)(flipped);
    EXPECT_EQ((model_.*c.get)(), flipped) << c.key;
    EXPECT_EQ(stored(c.key), DefaultsValue(flipped)) << c.key;
  }
}

}  // namespace
}  // namespace mivora
