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

  // The system action executor with the shared services. Its status text is not shown: a
  // failure goes to the failure report.
  static std::shared_ptr<SystemTogglePerformer> standard();
};

}  // namespace mivora
