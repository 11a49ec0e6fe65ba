#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/model/SystemToggle.h"
#include "core/sources/SystemActionExecutor.h"

namespace mivora {

// Carries out a system toggle result (dark mode, Wi-Fi, sleep, …).
class SystemTogglePerformer {
 public:
  virtual ~SystemTogglePerformer() = default;

  // Off the main thread, except the permission rows (`allowFullDiskAccess`,
  // `allowCalendarAccess`), which open Settings and belong on it. Returns when the tool that
  // does it has exited (bounded by its time-out), with what could not be done in words, or
  // nothing when it was done.
  virtual std::optional<std::string> performToggle(SystemToggle toggle) = 0;

  // The system action executor over `services` (as `SystemActionExecutor::standard` makes
  // them); a failure also goes to the failure report.
  static std::shared_ptr<SystemTogglePerformer> standard(SystemActionExecutor::Services services);
};

}  // namespace mivora
