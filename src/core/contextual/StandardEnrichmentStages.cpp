#include "core/contextual/EnrichmentStages.h"

namespace mivora {

EnrichmentStages EnrichmentStages::standard() { return {}; }

}  // namespace mivora
