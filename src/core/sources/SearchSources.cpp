#include "core/sources/SearchSources.h"

#include <array>
#include <memory>
#include <mutex>

#include "core/browser/BrowserTabCapability.h"
#include "core/browser/WebPageResultKind.h"
#include "core/files/FileResultKind.h"
#include "core/model/ResultKinds.h"
#include "core/sources/ApplicationLauncherCapability.h"
#include "core/sources/ApplicationResultKind.h"
#include "core/sources/CalendarEventResultKind.h"
#include "core/sources/ClipboardResultKind.h"
#include "core/sources/CalendarEventCapability.h"
#include "core/sources/ClipboardCapability.h"
#include "core/sources/OpenWithCapability.h"
#include "core/sources/SystemActionCapability.h"
#include "core/sources/SystemActionResultKinds.h"
#include "core/sources/TerminalCommandResultKind.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "core/sources/WindowResultKind.h"
#include "core/sources/WindowSearchCapability.h"

namespace mivora {

void registerSearchSources(CapabilityRegistry& registry) {
  registerResultKinds();
  registry.registerCapability(std::make_shared<BrowserTabCapability>());
  registry.registerCapability(std::make_shared<ClipboardCapability>());
  registry.registerCapability(std::make_shared<ApplicationLauncherCapability>());
  registry.registerCapability(std::make_shared<SystemActionCapability>());
  registry.registerCapability(std::make_shared<CalendarEventCapability>());
  registry.registerCapability(std::make_shared<WindowSearchCapability>());
  registry.registerCapability(std::make_shared<OpenWithCapability>());
  registry.registerCapability(std::make_shared<TerminalHistoryCapability>());
}

void registerResultKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::array kinds = {fileResultKind(),       applicationResultKind(),
                        windowResultKind(),     clipboardResultKind(),
                        webPageResultKind(),    calculationResultKind(),
                        systemToggleResultKind(), shortcutResultKind(),
                        calendarEventResultKind(), terminalCommandResultKind()};
    for (ResultKind& kind : kinds) ResultKinds::add(std::move(kind));
  });
}

}  // namespace mivora
