#include "core/shell/BrowserTabFocuser.h"

#include "core/browser/TabFocus.h"
#include "core/shell/DesktopTabWindows.h"

namespace mivora {
namespace {

class SessionTabFocuser final : public BrowserTabFocuser {
 public:
  bool focusTab(const SearchCandidate& candidate) override { return focus_.focusTab(candidate); }

 private:
  TabFocus focus_{desktopServices()};

  static TabFocus::Services desktopServices() {
    TabFocus::Services services = TabFocus::Services::standard();
    services.windows = std::make_shared<DesktopTabWindows>();
    return services;
  }
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standard() {
  return std::make_shared<SessionTabFocuser>();
}

}  // namespace mivora
