#pragma once

#include "platform/ShortcutRunner.h"

namespace mivora {

// Linux has no automation shortcuts: none is ever listed or run.
class UnavailableShortcutRunner final : public ShortcutRunner {
 public:
  bool run(const std::string&) override { return false; }
  std::vector<std::string> list() override { return {}; }
};

}  // namespace mivora
