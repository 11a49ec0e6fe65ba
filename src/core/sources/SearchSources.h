#pragma once

#include "core/model/CapabilityRegistry.h"

namespace mivora {

// Puts the built sources of this layer in the place of their stand-ins in the registry. The
// model layer cannot reach them, so the program calls this once at start, beside
// `registerFileSearchCapability`.
void registerSearchSources(CapabilityRegistry& registry = CapabilityRegistry::shared());

}  // namespace mivora
