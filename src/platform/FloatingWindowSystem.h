#pragma once

#include <cstdint>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class FloatingWindowSystem;
template <>
std::shared_ptr<FloatingWindowSystem> platformDefault<FloatingWindowSystem>();

// What the launcher panel asks of the window manager beyond what the toolkit sets: to float
// above other windows on every desktop and out of task bars, to be activated on a key press
// despite focus-stealing prevention, and a blur behind its translucent background.
// Windows are named by their X11 window id. Main thread. Without a window system every request
// does nothing.
class FloatingWindowSystem {
 public:
  virtual ~FloatingWindowSystem() = default;

  // Above other windows, skips task bar and pager, on all desktops.
  virtual void makeFloatingPanel(std::uint32_t windowId) = 0;
  // Activates the window on behalf of the user action at `timestamp` (0: now).
  virtual void activate(std::uint32_t windowId, std::uint32_t timestamp) = 0;
  // Whether the input focus has gone to another program's window (or to none) since the
  // window was last activated: it is on one now, and either the window has held the focus
  // since, or the focus has moved from where it was at the activation (before the window
  // manager acted on it). Whatever order the focus events came in. Focus moves for a keyboard
  // grab, such as a hot key's press, do not count.
  virtual bool hasLostFocusSinceActivation(std::uint32_t windowId) = 0;
  // Whether a compositing manager runs, so translucent pixels show what lies behind.
  virtual bool hasCompositor() const = 0;
  // Asks a compositor that blurs (KWin) to blur behind the rounded rectangle; radius 0 for a
  // plain one. Ignored where nobody blurs.
  virtual void setBlurBehind(std::uint32_t windowId, int x, int y, int width, int height,
                             int cornerRadius) = 0;

  // The process-wide service (X11 when a display can be reached, else one that does
  // nothing), created on first use; `setShared(nullptr)` goes back to the system's one.
  static std::shared_ptr<FloatingWindowSystem> shared() { return ProcessWide<FloatingWindowSystem>::shared(); }
  static void setShared(std::shared_ptr<FloatingWindowSystem> service) {
    ProcessWide<FloatingWindowSystem>::setShared(std::move(service));
  }
};

}  // namespace mivora
