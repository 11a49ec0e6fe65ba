#include "core/shell/BrowserTabFocuser.h"

#include "core/browser/TabFocus.h"
#include "core/shell/DesktopTabWindows.h"

#include <utility>

namespace mivora {
namespace {

class SessionTabFocuser final : public BrowserTabFocuser {
 public:
  SessionTabFocuser(std::shared_ptr<TabWindowActions> desktop, TabFocus::Services services)
      : focus_(withDesktop(std::move(desktop), std::move(services))) {}

  bool focusTab(const SearchCandidate& candidate) override { return focus_.focusTab(candidate); }

 private:
  TabFocus focus_;

  static TabFocus::Services withDesktop(std::shared_ptr<TabWindowActions> desktop,
                                        TabFocus::Services services) {
    services.windows = std::move(desktop);
    return services;
  }
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standard(
    std::shared_ptr<WindowManager> windows, std::shared_ptr<AccessibilityTree> tree,
    std::shared_ptr<InstalledApplications> installed,
    std::shared_ptr<ApplicationLauncher> launcher) {
  return std::make_shared<SessionTabFocuser>(
      std::make_shared<DesktopTabWindows>(std::move(windows), std::move(tree)),
      TabFocus::Services::standard(std::move(installed), std::move(launcher)));
}

}  // namespace mivora
