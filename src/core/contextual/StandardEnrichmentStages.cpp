#include "core/contextual/EnrichmentStages.h"

#include "core/contextual/ContextualStages.h"

namespace mivora {

EnrichmentStages EnrichmentStages::standard() { return ContextualStages::make({}); }

}  // namespace mivora
