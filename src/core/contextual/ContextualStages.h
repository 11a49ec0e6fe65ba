#pragma once

#include "core/contextual/ContextStageServices.h"
#include "core/contextual/EnrichmentStages.h"

namespace mivora::ContextualStages {

// Every stage of the pipeline: the time anchors, the observed activity, the calendar meeting,
// browser and website evidence, and file evidence with the result's assembly over `services`.
EnrichmentStages make(ContextStageServices services);

}  // namespace mivora::ContextualStages
