#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mivora {

class UserSettings;

// How every settings page changes a preference: `write` assigns the new value; when the
// settings file could not be written, `restore` assigns the stored value again (the control
// then shows it, and the file still holds it) and the answer is the footnote that says why.
// Nothing when the change was stored.
std::optional<std::string> writeSetting(UserSettings& settings, const std::function<void()>& write,
                                        const std::function<void()>& restore);

// The footnote for a settings file that could not be written, naming the reason.
std::string settingNotSavedNotice(const std::string& reason);

}  // namespace mivora
