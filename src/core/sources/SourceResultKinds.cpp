#include "core/sources/SourceResultKinds.h"

#include <array>
#include <mutex>

#include "core/browser/WebPageResultKind.h"
#include "core/files/FileResultKind.h"
#include "core/model/ResultKinds.h"
#include "core/sources/ApplicationResultKind.h"
#include "core/sources/CalendarEventResultKind.h"
#include "core/sources/ClipboardResultKind.h"
#include "core/sources/SystemActionResultKinds.h"
#include "core/sources/TerminalCommandResultKind.h"
#include "core/sources/WindowResultKind.h"

namespace mivora {

void registerResultKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::array kinds = {fileResultKind(),         applicationResultKind(),
                        windowResultKind(),       clipboardResultKind(),
                        webPageResultKind(),      calculationResultKind(),
                        systemToggleResultKind(), shortcutResultKind(),
                        calendarEventResultKind(), terminalCommandResultKind()};
    for (ResultKind& kind : kinds) ResultKinds::add(std::move(kind));
  });
}

}  // namespace mivora
