#pragma once

#include "core/browser/TabWindowActions.h"

namespace mivora {

// Focusing a browser tab through the desktop: the window list of the window manager and the
// browser's accessibility tree, as they are at the time of the call.
class DesktopTabWindows final : public TabWindowActions {
 public:
  bool raiseWindowTitled(const std::string& browserId, const std::string& titlePrefix) override;
  bool selectPageTab(const std::string& browserId, const std::string& title) override;
};

}  // namespace mivora
