#include "core/shell/settings/GeneralPageModel.h"

#include <algorithm>
#include <array>

#include "core/model/KeyHint.h"
#include "core/model/UserSettings.h"
#include "core/runtime/BuildInfo.h"
#include "core/shell/settings/SettingWrite.h"
#include "platform/GlobalShortcutManager.h"

namespace mivora {

namespace {

constexpr std::uint32_t kSpaceKeyCode = 49;
constexpr std::uint32_t kAltMask = 2048;

// The tags are stored with the symbols of the other platform's keys; the labels are the keys
// of the X11 grab they stand for (⌘ Super, ⌥ Alt, ⌃ Ctrl, ⇧ Shift).
constexpr std::array<GeneralPageModel::HotkeyChoice, 5> kHotkeyChoices = {{
    {"⌥ Space", kSpaceKeyCode, 2048, "Alt+Space"},
    {"⌘ Space", kSpaceKeyCode, 256, "Super+Space"},
    {"⌃ Space", kSpaceKeyCode, 4096, "Ctrl+Space"},
    {"⇧ ⌥ Space", kSpaceKeyCode, 2560, "Shift+Alt+Space"},
    {"⌘ ⌥ Space", kSpaceKeyCode, 2304, "Super+Alt+Space"},
}};

struct StoredHotkey {
  std::string tag;
  std::uint32_t keyCode;
  std::uint32_t modifiers;
};

StoredHotkey storedHotkey(const UserSettings& settings) {
  return {settings.hotkeyDisplayName(), settings.hotkeyKeyCode(), settings.hotkeyModifiers()};
}

void store(UserSettings& settings, const StoredHotkey& hotkey) {
  settings.setHotkeyDisplayName(hotkey.tag);
  settings.setHotkeyKeyCode(hotkey.keyCode);
  settings.setHotkeyModifiers(hotkey.modifiers);
}

std::string takenNotice(std::string_view chosen, std::string_view kept) {
  return KeyHint::hotkeyText(chosen) + " is taken by another program. " +
         KeyHint::hotkeyText(kept) + " still opens Orvanta.";
}

}  // namespace

GeneralPageModel::GeneralPageModel(std::shared_ptr<UserSettings> settings,
                                   std::shared_ptr<GlobalShortcutManager> shortcuts)
    : settings_(std::move(settings)), shortcuts_(std::move(shortcuts)) {}

std::span<const GeneralPageModel::HotkeyChoice> GeneralPageModel::hotkeyChoices() {
  return kHotkeyChoices;
}

std::uint32_t GeneralPageModel::modifiersForTag(std::string_view tag) {
  const auto choice = std::ranges::find(kHotkeyChoices, tag, &HotkeyChoice::tag);
  return choice == kHotkeyChoices.end() ? kAltMask : choice->modifiers;
}

std::string GeneralPageModel::hotkeyLabel(std::string_view tag) { return KeyHint::hotkeyText(tag); }

std::string GeneralPageModel::hotkey() const { return settings_->hotkeyDisplayName(); }

std::string GeneralPageModel::takenHotkeyText(std::string_view tag) {
  return KeyHint::hotkeyText(tag) + " is used by another program \u2014 choose another shortcut";
}

std::optional<std::string> GeneralPageModel::hotkeyProblem() const {
  if (!shortcuts_ || !shortcuts_->isTakenByAnotherProgram()) return std::nullopt;
  return takenHotkeyText(hotkey());
}

void GeneralPageModel::applyHotkey(std::string_view tag) {
  const StoredHotkey previous = storedHotkey(*settings_);
  const bool wasRegistered = shortcuts_ && shortcuts_->isRegistered();
  const StoredHotkey chosen{std::string(tag), kSpaceKeyCode, modifiersForTag(tag)};
  notice_.reset();
  store(*settings_, chosen);
  if (const auto failure = settings_->lastWriteFailure()) {
    store(*settings_, previous);
    notice_ = settingNotSavedNotice(*failure);
  } else if (wasRegistered && !shortcuts_->isRegistered()) {
    // Another program holds the combination: the previous one opens the launcher again.
    store(*settings_, previous);
    notice_ = takenNotice(chosen.tag, previous.tag);
  }
  changed();
}

bool GeneralPageModel::launchAtLogin() const { return settings_->launchAtLogin(); }
void GeneralPageModel::setLaunchAtLogin(bool value) {
  const bool before = launchAtLogin();
  write([&] { settings_->setLaunchAtLogin(value); }, [&] { settings_->setLaunchAtLogin(before); });
}

bool GeneralPageModel::previewPane() const { return settings_->previewPaneEnabled(); }
void GeneralPageModel::setPreviewPane(bool value) {
  const bool before = previewPane();
  write([&] { settings_->setPreviewPaneEnabled(value); },
        [&] { settings_->setPreviewPaneEnabled(before); });
}

bool GeneralPageModel::autoPasteClipboard() const { return settings_->autoPasteClipboard(); }
void GeneralPageModel::setAutoPasteClipboard(bool value) {
  const bool before = autoPasteClipboard();
  write([&] { settings_->setAutoPasteClipboard(value); },
        [&] { settings_->setAutoPasteClipboard(before); });
}

bool GeneralPageModel::showSuggestions() const { return settings_->showSuggestions(); }
void GeneralPageModel::setShowSuggestions(bool value) {
  const bool before = showSuggestions();
  write([&] { settings_->setShowSuggestions(value); },
        [&] { settings_->setShowSuggestions(before); });
}

bool GeneralPageModel::learnFromChoices() const { return settings_->learnFromChoices(); }
void GeneralPageModel::setLearnFromChoices(bool value) {
  const bool before = learnFromChoices();
  write([&] { settings_->setLearnFromChoices(value); },
        [&] { settings_->setLearnFromChoices(before); });
}

std::string GeneralPageModel::versionLine() {
  const std::string_view version = build::kVersion;
  return "Orvanta " + (version.empty() ? std::string("—") : std::string(version));
}

void GeneralPageModel::write(const std::function<void()>& assign,
                             const std::function<void()>& restore) {
  notice_ = writeSetting(*settings_, assign, restore);
  changed();
}

void GeneralPageModel::changed() {
  if (onChange_) onChange_();
}

}  // namespace mivora
