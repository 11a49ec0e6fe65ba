#pragma once

#include <memory>

#include "core/contextual/ContextStageServices.h"
#include "core/contextual/EnrichmentStages.h"
#include "core/shell/ContextualSearchService.h"

namespace mivora {
class CapabilityRegistry;
}

// Contextual search as the program runs it: the live readers, and the file-evidence lookups
// bound to file search's shared provider and the shared settings. Used by the application and
// the evaluation mode alike.
namespace mivora::LiveContextualSearchSetup {

// The file provider's project and path lookups, its index's text and the tabs switch.
ContextStageServices stageServices();
// Every stage over `stageServices()`.
EnrichmentStages stages();
// The launcher's contextual pass over the live readers.
std::shared_ptr<ContextualSearchService> launcherSearch();
// Registers the contextual capability over the live readers in `registry`.
void registerCapability(CapabilityRegistry& registry);

}  // namespace mivora::LiveContextualSearchSetup
