#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowManager.h"
#include "platform/linux/WindowClass.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// The windows an EWMH window manager lists (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING,
// _NET_ACTIVE_WINDOW), matched to desktop entries by their WM_CLASS (and, for the regular
// applications, by their process's program). Requests are the client
// messages a pager sends: _NET_ACTIVE_WINDOW, WM_CHANGE_STATE to iconify, _NET_CLOSE_WINDOW.
class X11WindowManager final : public WindowManager {
 public:
  // Nothing when no display can be reached.
  static std::shared_ptr<X11WindowManager> connect();

  explicit X11WindowManager(std::unique_ptr<XcbConnection> connection);

  std::optional<RunningApplication> frontmostApplication() const override;
  std::optional<ActiveWindow> activeWindow() const override;
  std::vector<RunningApplication> runningApplications() const override;
  std::vector<RegularApplication> regularApplications() const override;
  std::vector<DesktopWindow> windows() const override;
  std::optional<RgbaImage> windowIcon(std::uint32_t windowId, int side) const override;
  bool isRunning(const std::string& applicationId) const override;
  bool activate(const std::string& applicationId) override;
  bool hide(const std::string& applicationId) override;
  bool quit(const std::string& applicationId) override;
  bool raiseWindow(const std::string& applicationId, const std::string& title) override;

  // The reads the screen capture shares.
  const XcbConnection& connection() const { return *connection_; }
  // The managed top-level windows, bottom to top when the window manager tells the stacking.
  std::vector<xcb_window_t> clientWindows() const;
  std::string windowTitle(xcb_window_t window) const;
  // The window's process (_NET_WM_PID), when that process runs on this machine.
  std::optional<std::uint32_t> processOf(xcb_window_t window) const;
  // The name of the desktop entry its class names, else the class; empty without WM_CLASS.
  std::string ownerName(xcb_window_t window) const;

 private:
  std::optional<WindowClass> windowClass(xcb_window_t window) const;
  // The atoms of an ATOM[] property; empty when the window has none.
  std::vector<xcb_atom_t> atoms(xcb_window_t window, const std::string& name) const;
  // A normal window (of the normal type, or of none) not marked to stay off the taskbar.
  bool isRegular(xcb_window_t window) const;
  // The regular windows in _NET_CLIENT_LIST order, each with the desktop entry it was matched
  // to (nothing when none describes it); remembers the matches for the next call.
  std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>> regularWindows() const;
  // The same windows, the most recently raised first.
  std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>> frontFirst(
      std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>> windows) const;
  // The canonical path of the program of the window's process (_NET_WM_PID), when that
  // process runs on this machine.
  std::optional<std::filesystem::path> programOf(xcb_window_t window) const;
  // The application's windows, bottom to top.
  std::vector<xcb_window_t> windowsOf(const std::string& applicationId) const;
  void focus(xcb_window_t window) const;

  std::unique_ptr<XcbConnection> connection_;
  // The desktop entry each regular window was matched to at the last `regularApplications`
  // (nothing for a window no entry describes), so that only new windows read the entries.
  mutable std::mutex matchesMutex_;
  mutable std::map<xcb_window_t, std::optional<RegularApplication>> matches_;  // guarded
};

}  // namespace mivora
