#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// A connection to the X server of $DISPLAY, shared by the threads that use it (XCB itself is
// thread-safe), with the atoms it has interned and the property reads the desktop services
// need.
class XcbConnection {
 public:
  // Nothing when $DISPLAY is unset or the server cannot be reached.
  static std::unique_ptr<XcbConnection> open();
  ~XcbConnection();
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return root_; }
  // Whether the connection has failed for good (the server went away).
  bool isBroken() const;

  // The atom of the name, interned once; XCB_ATOM_NONE when the server did not answer.
  xcb_atom_t atom(const std::string& name) const;

  // The raw bytes of a window's property of any type, and its type; nothing when the window
  // has no such property or does not exist.
  struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
  };
  std::optional<Property> property(xcb_window_t window, xcb_atom_t name) const;

  // A property of 32-bit window ids (a list of windows, the active window).
  std::vector<xcb_window_t> windows(xcb_window_t window, const std::string& name) const;

  // Sends a 32-bit client message about `window` to the root window, where the window
  // manager receives it, and flushes.
  void sendToWindowManager(xcb_window_t window, const std::string& type,
                           const std::vector<std::uint32_t>& data) const;

 private:
  XcbConnection(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root) {}

  xcb_connection_t* connection_;
  xcb_window_t root_;
  mutable std::mutex atomsMutex_;
  mutable std::map<std::string, xcb_atom_t> atoms_;  // guarded by atomsMutex_
};

}  // namespace mivora
