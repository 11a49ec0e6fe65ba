#pragma once

#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/FloatingWindowSystem.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// The panel's requests as EWMH asks them of the window manager, on a connection of its own:
// window states both as client messages (a mapped window) and as properties (a window not yet
// mapped), _NET_ACTIVE_WINDOW for activation, the _NET_WM_CM_S<screen> selection for the
// compositor and KWin's _KDE_NET_WM_BLUR_BEHIND_REGION for the blur. The activated window's
// focus-in events are read on that connection whenever it finishes requests; who holds the
// focus is asked of the server.
class X11FloatingWindowSystem final : public FloatingWindowSystem {
 public:
  // Nothing when no display can be reached.
  static std::shared_ptr<X11FloatingWindowSystem> connect();
  ~X11FloatingWindowSystem() override;
  X11FloatingWindowSystem(const X11FloatingWindowSystem&) = delete;
  X11FloatingWindowSystem& operator=(const X11FloatingWindowSystem&) = delete;

  void makeFloatingPanel(std::uint32_t windowId) override;
  void activate(std::uint32_t windowId, std::uint32_t timestamp) override;
  bool hasLostFocusSinceActivation(std::uint32_t windowId) override;
  bool hasCompositor() const override;
  void setBlurBehind(std::uint32_t windowId, int x, int y, int width, int height,
                     int cornerRadius) override;

  // The blur region of a rounded rectangle as the property holds it (x, y, width, height of
  // each rectangle): a full-width middle and, in each corner's rows, a few bands inset to stay
  // inside the rounding. Empty for an empty size.
  static std::vector<std::uint32_t> blurRegion(int x, int y, int width, int height,
                                               int cornerRadius);

 private:
  X11FloatingWindowSystem(std::unique_ptr<XcbConnection> connection, xcb_ewmh_connection_t ewmh,
                          int screen);

  // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window that
  // names itself).
  bool hasWindowManager() const;
  std::vector<xcb_atom_t> windowStates(xcb_window_t window) const;
  // Waits until the server has handled the requests sent, and drops their errors (a window
  // that is gone), which would otherwise pile up as events nobody reads; focus changes of the
  // activated window are noted on the way.
  void finishRequests();
  // The window that holds the input focus now (None, PointerRoot or a window), asked of the
  // server; the events queued before its answer are handled on the way.
  xcb_window_t inputFocus();
  void noteQueuedEvents();
  // Notes when the activated window receives the focus.
  void noteFocusChange(const xcb_generic_event_t& event);
  // Whether the window was made by the client that made `ours`.
  bool isOfSameProgram(xcb_window_t window, xcb_window_t ours) const;

  std::unique_ptr<XcbConnection> connection_;
  mutable xcb_ewmh_connection_t ewmh_;
  int screen_;
  // The window last activated, whether it has held the focus since, and where the focus was
  // when it was activated.
  xcb_window_t activated_ = XCB_NONE;
  bool heldFocus_ = false;
  xcb_window_t focusAtActivation_ = XCB_NONE;
};

}  // namespace mivora
