#pragma once

#include <memory>

#include "core/model/SystemToggle.h"

namespace mivora {

// Carries out a system toggle result (dark mode, Wi-Fi, sleep, …).
class SystemTogglePerformer {
 public:
  virtual ~SystemTogglePerformer() = default;

  // Off the main thread: returns when the tool that does it has exited, which may be never.
  virtual void performToggle(SystemToggle toggle) = 0;

  // Until the system actions exist: does nothing.
  static std::shared_ptr<SystemTogglePerformer> standIn();
};

}  // namespace mivora
