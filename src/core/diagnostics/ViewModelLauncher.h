#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/diagnostics/EvaluatedLauncher.h"
#include "core/shell/ContextualSearchService.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ShellServices.h"

namespace mivora {

// The launcher view model, driven without a window by the evaluation mode.
class ViewModelLauncher final : public EvaluatedLauncher {
 public:
  explicit ViewModelLauncher(std::unique_ptr<LauncherViewModel> viewModel);

  // A view model as the evaluation mode runs it: the program's own hooks (with `contextual`
  // answering the contextual pass), no dismiss handler, its start-up work running, no layout
  // animation. `services` must name a main loop; the hooks read `shell`.
  static std::unique_ptr<ViewModelLauncher> headless(
      LauncherServices services, std::shared_ptr<ContextualSearchService> contextual,
      const ShellServices& shell);

  void setQuery(std::string text) override { viewModel_->setQuery(std::move(text)); }
  const std::vector<SearchCandidate>& candidates() const override {
    return viewModel_->candidates();
  }
  bool showsOwnRows() const override {
    return rowsGeneration_ == viewModel_->searchGeneration();
  }
  bool isSettled() const override { return viewModel_->searchDriver().isSettled(); }
  void onChange(std::function<void()> listener) override { listener_ = std::move(listener); }
  std::string statusMessage() const override { return viewModel_->statusMessage(); }
  std::optional<std::string> detectedIntentDescription() const override {
    return viewModel_->detectedIntentDescription();
  }
  bool isSearching() const override { return viewModel_->isSearching(); }
  std::optional<MivoraPlan> currentPlan() const override {
    return viewModel_->searchDriver().currentPlan();
  }
  std::vector<Stage> debugStages() const override;

 private:
  void rowsWritten(std::uint64_t generation);
  void changed() const;

  std::unique_ptr<LauncherViewModel> viewModel_;
  // The search generation the rows shown were written in; none before the first write.
  std::optional<std::uint64_t> rowsGeneration_;
  std::function<void()> listener_;
};

}  // namespace mivora
