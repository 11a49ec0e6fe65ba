#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/model/SystemToggle.h"

namespace mivora {

class UserSettings;

// Carries out a system toggle result (dark mode, Wi-Fi, sleep, …).
class SystemTogglePerformer {
 public:
  virtual ~SystemTogglePerformer() = default;

  // Off the main thread, except the permission rows (`allowFullDiskAccess`,
  // `allowCalendarAccess`), which open Settings and belong on it. Returns when the tool that
  // does it has exited (bounded by its time-out), with what could not be done in words, or
  // nothing when it was done.
  virtual std::optional<std::string> performToggle(SystemToggle toggle) = 0;

  // The system action executor with the platform's services over `settings`; a failure also
  // goes to the failure report.
  static std::shared_ptr<SystemTogglePerformer> standard(std::shared_ptr<UserSettings> settings);
};

}  // namespace mivora
