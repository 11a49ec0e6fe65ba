#pragma once

#include <memory>

#include "platform/ScreenCapture.h"
#include "platform/linux/X11WindowManager.h"

namespace mivora {

// The windows the EWMH window manager stacks (_NET_CLIENT_LIST_STACKING, read front first)
// that are viewable, and their pictures through GetImage on the window itself: its pixels as
// the server holds them, without the cursor. Only 32-bit pixels (depth 24 or 32) are read.
class X11ScreenCapture final : public ScreenCapture {
 public:
  // Nothing when no display can be reached.
  static std::shared_ptr<X11ScreenCapture> connect();

  explicit X11ScreenCapture(std::shared_ptr<X11WindowManager> windows);

  bool hasAccess() const override;
  std::vector<OnScreenWindow> onScreenWindows() const override;
  WindowScreenshot screenshot(std::uint32_t windowNumber) const override;

 private:
  std::shared_ptr<X11WindowManager> windows_;
};

}  // namespace mivora
