#include "core/sources/SearchSources.h"

#include <memory>

#include "core/sources/CalendarEventCapability.h"
#include "core/sources/ClipboardCapability.h"

namespace mivora {

void registerSearchSources(CapabilityRegistry& registry) {
  registry.registerCapability(std::make_shared<ClipboardCapability>());
  registry.registerCapability(std::make_shared<CalendarEventCapability>());
}

}  // namespace mivora
