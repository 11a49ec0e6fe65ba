#pragma once

#include "core/shell/FollowUpPasses.h"
#include "core/shell/LauncherViewModel.h"

namespace mivora {

// Hands every painted search of the launcher to the follow-up passes (semantic re-rank,
// contextual pass, local-model rerank), which republish through the launcher and end its
// search call. The passes belong to the view model's hooks and end with it. Main thread.
void connectFollowUpPasses(LauncherViewModel& viewModel, FollowUpPasses::Environment environment);

}  // namespace mivora
