#include "core/sources/SearchSources.h"

#include <memory>

#include "core/browser/BrowserTabCapability.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "core/sources/CalendarEventCapability.h"
#include "core/sources/ClipboardCapability.h"
#include "core/sources/OpenWithCapability.h"
#include "core/sources/SystemActionCapability.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "core/sources/WindowSearchCapability.h"

namespace mivora {

void registerSearchSources(CapabilityRegistry& registry) {
  registry.registerCapability(std::make_shared<BrowserTabCapability>());
  registry.registerCapability(std::make_shared<ClipboardCapability>());
  registry.registerCapability(std::make_shared<ApplicationLauncherCapability>());
  registry.registerCapability(std::make_shared<SystemActionCapability>());
  registry.registerCapability(std::make_shared<CalendarEventCapability>());
  registry.registerCapability(std::make_shared<WindowSearchCapability>());
  registry.registerCapability(std::make_shared<OpenWithCapability>());
  registry.registerCapability(std::make_shared<TerminalHistoryCapability>());
}

}  // namespace mivora
