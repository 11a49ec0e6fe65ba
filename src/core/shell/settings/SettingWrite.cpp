#include "core/shell/settings/SettingWrite.h"

#include "core/model/UserSettings.h"

namespace mivora {

std::optional<std::string> writeSetting(UserSettings& settings, const std::function<void()>& write,
                                        const std::function<void()>& restore) {
  write();
  const auto failure = settings.lastWriteFailure();
  if (!failure) return std::nullopt;
  // The file still holds the earlier value; the memory and the control go back to it.
  restore();
  return settingNotSavedNotice(*failure);
}

std::string settingNotSavedNotice(const std::string& reason) {
  return "Couldn't save the change: " + reason + ". The setting keeps its saved value.";
}

}  // namespace mivora
