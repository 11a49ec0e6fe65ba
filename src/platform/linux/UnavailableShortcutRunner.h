#pragma once

#include "platform/ShortcutRunner.h"

namespace mivora {

// Linux has no automation shortcuts: none is ever run.
class UnavailableShortcutRunner final : public ShortcutRunner {
 public:
  bool run(const std::string&) override { return false; }
};

}  // namespace mivora
