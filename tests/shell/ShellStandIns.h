#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CodeMailPlanner.h"

namespace mivora::shelltest {

// Nobody known, refinement off, nothing to rebuild.
class SilentCodeMailPlanner final : public CodeMailPlanner {
 public:
  std::vector<std::string> knownPeople() const override { return {}; }
  bool isEnabled() const override { return false; }
  bool isModelAvailable() const override { return false; }
  void prewarm() override {}
  void rebuildMailIndex(const std::string&, std::function<void()>) override {}
  void stopWatchingMail() override {}
};

// No workspace is ever known.
class NoActivityWorkspaces final : public ActivityWorkspaces {
 public:
  std::optional<std::string> workspace(const std::optional<std::string>&, Date,
                                       std::chrono::seconds) const override {
    return std::nullopt;
  }
};

}  // namespace mivora::shelltest
