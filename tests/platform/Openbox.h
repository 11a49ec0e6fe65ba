#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Eventually.h"
#include "XvfbServer.h"

namespace mivora::platformtest {

// The root window's 8-bit property `name` on this connection, empty when it is not set.
inline std::string rootProperty(xcb_connection_t* connection, xcb_window_t root,
                                xcb_atom_t name) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, root, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  if (reply == nullptr) return {};
  std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return value;
}

// Waits until the root window of DISPLAY carries the 8-bit property `name` with `value`; false
// when it did not within `patience`. The root's property changes arrive as events on this
// connection, so the wait starts no program and looks only when something changed.
inline bool rootPropertyBecomes(std::string_view name, std::string_view value,
                                std::chrono::steady_clock::duration patience) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(connection,
                                                                             xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t property = atom->atom;
  std::free(atom);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Events are asked for before the first look, so a change between the two is not missed.
  while (rootProperty(connection, root, property) != value) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(connection) != 0) return false;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&readable, 1, static_cast<int>(left.count()));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
  }
  return true;
}

// openbox on the display of DISPLAY with the window tests' configuration (focus follows new
// windows; Alt+Space is left free), returned once it manages new windows; nothing when it did
// not get there. openbox names itself on the root window before it has finished starting, and
// a window mapped in between is never managed, so its startup command marks the moment.
inline std::unique_ptr<BackgroundProgram> startOpenbox() {
  auto openbox = std::make_unique<BackgroundProgram>(std::vector<std::string>{
      "openbox", "--config-file", MIVORA_TEST_FIXTURES "/openbox-rc.xml", "--startup",
      "xprop -root -f MIVORA_TEST_WM_READY 8s -set MIVORA_TEST_WM_READY yes"});
  if (!rootPropertyBecomes("MIVORA_TEST_WM_READY", "yes", std::chrono::seconds(20))) {
    return nullptr;
  }
  return openbox;
}

}  // namespace mivora::platformtest
