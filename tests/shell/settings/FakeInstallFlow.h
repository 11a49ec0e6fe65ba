#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/settings/LocalModelInstallFlow.h"

namespace mivora {

// An install flow the test moves through its phases; it records what it was asked. `refresh`
// settles at `settled` unless a run or check is under way, as the real one does.
class FakeInstallFlow final : public LocalModelInstallFlow {
 public:
  using Kind = Phase::Kind;

  const Phase& phase() const override { return phase_; }
  void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
  void refresh(const VizaModelConfiguration& config) override {
    refreshed.push_back(config.identifier);
    const Kind kind = phase_.kind;
    if (kind == Kind::installing || kind == Kind::bootstrappingPython || kind == Kind::testing) {
      return;
    }
    report(settled);
  }
  void run(const VizaModelConfiguration& config, bool reinstallRuntime) override {
    runs.push_back({config.identifier, reinstallRuntime});
    report(Phase::bootstrappingPython(PythonEnvironmentProgress::creatingVirtualEnvironment));
  }
  void cancelInstall() override {
    ++cancels;
    report(Phase::of(Kind::notInstalled));
  }

  // The flow reached `phase`; observers are told when it differs.
  void report(Phase phase) {
    if (phase == phase_) return;
    phase_ = std::move(phase);
    if (onChange_) onChange_();
  }

  struct Run {
    std::string identifier;
    bool reinstallRuntime;
  };
  Phase settled = Phase::of(Kind::notInstalled);
  std::vector<std::string> refreshed;
  std::vector<Run> runs;
  int cancels = 0;

 private:
  Phase phase_;
  std::function<void()> onChange_;
};

}  // namespace mivora
