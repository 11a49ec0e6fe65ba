#include "core/diagnostics/ViewModelLauncher.h"

#include "core/shell/LauncherHooks.h"

namespace mivora {

ViewModelLauncher::ViewModelLauncher(std::unique_ptr<LauncherViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {
  viewModel_->observe([this](LauncherViewModel::Field field) {
    if (field == LauncherViewModel::Field::candidates) rowsWritten(viewModel_->searchGeneration());
    if (field == LauncherViewModel::Field::statusMessage) changed();
  });
  // A paint that finds the rows as they were writes nothing, yet shows the search's own rows.
  viewModel_->onPainted = [this](std::uint64_t generation) { rowsWritten(generation); };
  viewModel_->onSearchSettled = [this](std::uint64_t) { changed(); };
}

void ViewModelLauncher::rowsWritten(std::uint64_t generation) {
  rowsGeneration_ = generation;
  changed();
}

void ViewModelLauncher::changed() const {
  if (listener_) listener_();
}

std::unique_ptr<ViewModelLauncher> ViewModelLauncher::headless(
    LauncherServices services, std::shared_ptr<ContextualSearchService> contextual,
    const ShellServices& shell) {
  MainLoop& mainLoop = *services.mainLoop;
  // Each replayed query is measured from its typing; a re-run between queries would restart
  // the stage clock of the query being read.
  services.indexChanges.reset();
  auto viewModel = std::make_unique<LauncherViewModel>(std::move(services), /*onDismiss=*/nullptr,
                                                       /*startsBackgroundWork=*/true,
                                                       /*animatesLayout=*/false);
  connectLiveHooks(*viewModel, mainLoop, std::move(contextual), shell);
  return std::make_unique<ViewModelLauncher>(std::move(viewModel));
}

std::vector<EvaluatedLauncher::Stage> ViewModelLauncher::debugStages() const {
  std::vector<Stage> stages;
  stages.reserve(viewModel_->searchDriver().debugStages().size());
  for (const LauncherViewModel::Stage& stage : viewModel_->searchDriver().debugStages()) {
    stages.emplace_back(stage.stage, stage.ms);
  }
  return stages;
}

}  // namespace mivora
