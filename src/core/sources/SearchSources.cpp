#include "core/sources/SearchSources.h"

#include <memory>

#include "core/sources/ApplicationLauncherCapability.h"
#include "core/sources/ClipboardCapability.h"

namespace mivora {

void registerSearchSources(CapabilityRegistry& registry) {
  registry.registerCapability(std::make_shared<ClipboardCapability>());
  registry.registerCapability(std::make_shared<ApplicationLauncherCapability>());
}

}  // namespace mivora
