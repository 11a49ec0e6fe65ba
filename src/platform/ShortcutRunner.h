#pragma once

#include <memory>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class ShortcutRunner;
template <>
std::shared_ptr<ShortcutRunner> platformDefault<ShortcutRunner>();

// Runs a user's named automation shortcut.
class ShortcutRunner {
 public:
  virtual ~ShortcutRunner() = default;

  // Any thread; returns when the shortcut has finished. False when it could not be run.
  virtual bool run(const std::string& shortcutName) = 0;

  // The process-wide service; on Linux there is no shortcut runner, so none runs.
  static std::shared_ptr<ShortcutRunner> shared() { return ProcessWide<ShortcutRunner>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<ShortcutRunner> service) {
    ProcessWide<ShortcutRunner>::setShared(std::move(service));
  }
};

}  // namespace mivora
