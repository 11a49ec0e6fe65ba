#include "core/shell/BrowserTabFocuser.h"

#include "core/browser/TabFocus.h"
#include "core/shell/DesktopTabWindows.h"

#include <utility>

namespace mivora {
namespace {

class SessionTabFocuser final : public BrowserTabFocuser {
 public:
  explicit SessionTabFocuser(std::shared_ptr<TabWindowActions> desktop)
      : focus_(desktopServices(std::move(desktop))) {}

  bool focusTab(const SearchCandidate& candidate) override { return focus_.focusTab(candidate); }

 private:
  TabFocus focus_;

  static TabFocus::Services desktopServices(std::shared_ptr<TabWindowActions> desktop) {
    TabFocus::Services services = TabFocus::Services::standard();
    services.windows = std::move(desktop);
    return services;
  }
};

}  // namespace

std::shared_ptr<BrowserTabFocuser> BrowserTabFocuser::standard(
    std::shared_ptr<WindowManager> windows, std::shared_ptr<AccessibilityTree> tree) {
  return std::make_shared<SessionTabFocuser>(
      std::make_shared<DesktopTabWindows>(std::move(windows), std::move(tree)));
}

}  // namespace mivora
