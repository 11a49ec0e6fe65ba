#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class ShortcutRunner;
template <>
std::shared_ptr<ShortcutRunner> platformDefault<ShortcutRunner>();

// Lists and runs the user's named automation shortcuts.
class ShortcutRunner {
 public:
  virtual ~ShortcutRunner() = default;

  // Any thread; returns when the shortcut has finished. False when it could not be run.
  virtual bool run(const std::string& shortcutName) = 0;

  // Any thread; blocks while the shortcuts are read. The names of the user's shortcuts in
  // their own order; empty when there are none or they cannot be read.
  virtual std::vector<std::string> list() = 0;

  // The process-wide service; on Linux there is no shortcut runner, so none is
  // listed and none runs.
  static std::shared_ptr<ShortcutRunner> shared() { return ProcessWide<ShortcutRunner>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<ShortcutRunner> service) {
    ProcessWide<ShortcutRunner>::setShared(std::move(service));
  }
};

}  // namespace mivora
