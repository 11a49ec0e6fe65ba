#include "core/diagnostics/ViewModelLauncher.h"

#include "core/shell/LauncherHooks.h"

namespace mivora {

std::unique_ptr<ViewModelLauncher> ViewModelLauncher::headless(LauncherServices services) {
  MainLoop& mainLoop = *services.mainLoop;
  // Each replayed query is measured from its typing; a re-run between queries would restart
  // the stage clock of the query being read.
  services.indexChanges.reset();
  auto viewModel = std::make_unique<LauncherViewModel>(std::move(services), /*onDismiss=*/nullptr,
                                                       /*startsBackgroundWork=*/true,
                                                       /*animatesLayout=*/false);
  connectLiveHooks(*viewModel, mainLoop);
  return std::make_unique<ViewModelLauncher>(std::move(viewModel));
}

std::vector<EvaluatedLauncher::Stage> ViewModelLauncher::debugStages() const {
  std::vector<Stage> stages;
  stages.reserve(viewModel_->debugStages.size());
  for (const LauncherViewModel::Stage& stage : viewModel_->debugStages) {
    stages.emplace_back(stage.stage, stage.ms);
  }
  return stages;
}

}  // namespace mivora
