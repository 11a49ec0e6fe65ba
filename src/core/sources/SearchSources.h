#pragma once

#include "core/model/CapabilityRegistry.h"

namespace mivora {

// Puts the built sources of this layer in the place of their stand-ins in the registry, and
// describes the kinds of result they bring (`registerResultKinds`). The model layer cannot
// reach them, so the program calls this once at start, beside `registerFileSearchCapability`.
void registerSearchSources(CapabilityRegistry& registry = CapabilityRegistry::shared());

// Describes every kind of result in `ResultKinds`, each as the source that brings it writes
// it, before anything groups, previews, paints or opens a result: `registerSearchSources` does,
// and a program that does not register the sources (a test program, the probe) calls this at
// start. Later calls do nothing.
void registerResultKinds();

}  // namespace mivora
