#pragma once

#include <memory>

#include "core/shell/ContextualSearchService.h"
#include "core/shell/LauncherViewModel.h"
#include "core/shell/ShellServices.h"

namespace mivora {

class MainLoop;

// Installs the program's own behind every hook of the launcher: the follow-up passes (with
// `contextual` answering the contextual pass), preview scheduling, empty-query suggestions,
// code and mail answers and open-with resolution, over the program's `services` and the
// stand-ins of the subsystems not there yet. What the hooks keep belongs to the view model and
// ends with it. Main thread.
void connectLiveHooks(LauncherViewModel& viewModel, MainLoop& mainLoop,
                      std::shared_ptr<ContextualSearchService> contextual,
                      const ShellServices& services);

}  // namespace mivora
