#pragma once

#include <memory>
#include <string>

namespace mivora {

// Runs a user's named automation shortcut.
class ShortcutRunner {
 public:
  virtual ~ShortcutRunner() = default;

  // Any thread; returns when the shortcut has finished. False when it could not be run.
  virtual bool run(const std::string& shortcutName) = 0;

  // The process-wide service; on Linux there is no shortcut runner, so none runs.
  static std::shared_ptr<ShortcutRunner> shared();
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<ShortcutRunner> service);
};

}  // namespace mivora
