#include "platform/linux/X11FloatingWindowSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace mivora {
namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr auto kSourceApplication = XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL;
constexpr const char* kBlurRegionProperty = "_KDE_NET_WM_BLUR_BEHIND_REGION";
// Bands per rounded corner in the blur region: enough that the blur's steps hide under the
// panel's own rounded edge.
constexpr int kCornerBands = 4;

// The screen of the connection's root window among the ones EWMH knows.
int screenOf(const xcb_ewmh_connection_t& ewmh, xcb_window_t root) {
  for (int screen = 0; screen < ewmh.nb_screens; ++screen) {
    if (ewmh.screens[screen]->root == root) return screen;
  }
  return 0;
}

// How far a circle of `radius` lies inside its square's edge, `row` rows below the top.
int cornerInset(int radius, int row) {
  const double fromCentre = radius - row;
  return static_cast<int>(std::ceil(radius - std::sqrt(radius * radius - fromCentre * fromCentre)));
}

void appendRectangle(std::vector<std::uint32_t>& region, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  for (const int value : {x, y, width, height}) {
    region.push_back(static_cast<std::uint32_t>(std::max(value, 0)));
  }
}

}  // namespace

std::shared_ptr<X11FloatingWindowSystem> X11FloatingWindowSystem::connect() {
  auto connection = XcbConnection::open();
  if (!connection) return nullptr;
  xcb_ewmh_connection_t ewmh{};
  xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(connection->get(), &ewmh);
  if (!xcb_ewmh_init_atoms_replies(&ewmh, atoms, nullptr)) return nullptr;
  const int screen = screenOf(ewmh, connection->root());
  return std::shared_ptr<X11FloatingWindowSystem>(
      new X11FloatingWindowSystem(std::move(connection), ewmh, screen));
}

X11FloatingWindowSystem::X11FloatingWindowSystem(std::unique_ptr<XcbConnection> connection,
                                                 xcb_ewmh_connection_t ewmh, int screen)
    : connection_(std::move(connection)), ewmh_(ewmh), screen_(screen) {}

X11FloatingWindowSystem::~X11FloatingWindowSystem() { xcb_ewmh_connection_wipe(&ewmh_); }

void X11FloatingWindowSystem::makeFloatingPanel(std::uint32_t windowId) {
  const std::array<xcb_atom_t, 4> panelStates = {
      ewmh_._NET_WM_STATE_ABOVE, ewmh_._NET_WM_STATE_STICKY, ewmh_._NET_WM_STATE_SKIP_TASKBAR,
      ewmh_._NET_WM_STATE_SKIP_PAGER};
  // The properties first: a window manager that maps the window later reads them, and one
  // that manages it already rewrites them when it handles the messages below.
  std::vector<xcb_atom_t> states = windowStates(windowId);
  for (const xcb_atom_t state : panelStates) {
    if (std::ranges::find(states, state) == states.end()) states.push_back(state);
  }
  xcb_ewmh_set_wm_state(&ewmh_, windowId, static_cast<std::uint32_t>(states.size()), states.data());
  xcb_ewmh_set_wm_desktop(&ewmh_, windowId, kAllDesktops);

  xcb_ewmh_request_change_wm_state(&ewmh_, screen_, windowId, XCB_EWMH_WM_STATE_ADD, panelStates[0],
                                   panelStates[1], kSourceApplication);
  xcb_ewmh_request_change_wm_state(&ewmh_, screen_, windowId, XCB_EWMH_WM_STATE_ADD, panelStates[2],
                                   panelStates[3], kSourceApplication);
  xcb_ewmh_request_change_wm_desktop(&ewmh_, screen_, windowId, kAllDesktops, kSourceApplication);
  finishRequests();
}

void X11FloatingWindowSystem::activate(std::uint32_t windowId, std::uint32_t timestamp) {
  const xcb_timestamp_t time = timestamp == 0 ? XCB_CURRENT_TIME : timestamp;
  xcb_connection_t* connection = connection_->get();
  // The window's focus changes come to this connection too, from here on.
  const std::uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(connection, windowId, XCB_CW_EVENT_MASK, &focusChanges);
  // Focus changes before this point belong to the window activated before.
  focusAtActivation_ = inputFocus();
  activated_ = windowId;
  heldFocus_ = false;
  if (hasWindowManager()) {
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_),
                                          &active, nullptr)) {
      active = XCB_NONE;
    }
    xcb_ewmh_request_change_active_window(&ewmh_, screen_, windowId, kSourceApplication, time,
                                          active);
  } else {
    // Nobody stacks or focuses windows: do it ourselves.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, windowId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, windowId, time);
  }
  finishRequests();
}

bool X11FloatingWindowSystem::hasLostFocusSinceActivation(std::uint32_t windowId) {
  const xcb_window_t focus = inputFocus();
  if (windowId != activated_ || isOfSameProgram(focus, windowId)) return false;
  // Where the focus was at the activation, it may only wait for the window manager to act.
  return heldFocus_ || focus != focusAtActivation_;
}

void X11FloatingWindowSystem::noteFocusChange(const xcb_generic_event_t& event) {
  if ((event.response_type & 0x7f) != XCB_FOCUS_IN) return;
  const auto& change = reinterpret_cast<const xcb_focus_in_event_t&>(event);
  if (change.event != activated_ || change.mode == XCB_NOTIFY_MODE_GRAB ||
      change.mode == XCB_NOTIFY_MODE_UNGRAB || change.detail == XCB_NOTIFY_DETAIL_INFERIOR ||
      change.detail == XCB_NOTIFY_DETAIL_POINTER) {
    return;
  }
  heldFocus_ = true;
}

xcb_window_t X11FloatingWindowSystem::inputFocus() {
  xcb_connection_t* connection = connection_->get();
  auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
  std::free(reply);
  // Every focus change before the answer has come in by now.
  noteQueuedEvents();
  return focus;
}

bool X11FloatingWindowSystem::isOfSameProgram(xcb_window_t window, xcb_window_t ours) const {
  // The server hands each client its own range of ids; None and PointerRoot lie in none.
  const std::uint32_t clientBits = ~xcb_get_setup(connection_->get())->resource_id_mask;
  return window > XCB_INPUT_FOCUS_POINTER_ROOT && (window & clientBits) == (ours & clientBits);
}

bool X11FloatingWindowSystem::hasCompositor() const {
  xcb_window_t owner = XCB_NONE;
  if (!xcb_ewmh_get_wm_cm_owner_reply(&ewmh_, xcb_ewmh_get_wm_cm_owner(&ewmh_, screen_), &owner,
                                      nullptr)) {
    return false;
  }
  return owner != XCB_NONE;
}

void X11FloatingWindowSystem::setBlurBehind(std::uint32_t windowId, int x, int y, int width,
                                            int height, int cornerRadius) {
  xcb_connection_t* connection = connection_->get();
  const xcb_atom_t property = connection_->atom(kBlurRegionProperty);
  if (property == XCB_ATOM_NONE) return;
  const std::vector<std::uint32_t> region = blurRegion(x, y, width, height, cornerRadius);
  if (region.empty()) {
    xcb_delete_property(connection, windowId, property);
  } else {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windowId, property, XCB_ATOM_CARDINAL,
                        /*format=*/32, static_cast<std::uint32_t>(region.size()), region.data());
  }
  finishRequests();
}

std::vector<std::uint32_t> X11FloatingWindowSystem::blurRegion(int x, int y, int width, int height,
                                                               int cornerRadius) {
  std::vector<std::uint32_t> region;
  if (width <= 0 || height <= 0) return region;
  const int radius = std::clamp(cornerRadius, 0, std::min(width, height) / 2);
  const int bands = std::min(radius, kCornerBands);
  for (int band = 0; band < bands; ++band) {
    const int top = band * radius / bands;
    const int bottom = (band + 1) * radius / bands;
    // The inset of the band's outermost row, so no row of it leaves the rounding.
    const int inset = cornerInset(radius, top);
    appendRectangle(region, x + inset, y + top, width - 2 * inset, bottom - top);
    appendRectangle(region, x + inset, y + height - bottom, width - 2 * inset, bottom - top);
  }
  appendRectangle(region, x, y + radius, width, height - 2 * radius);
  return region;
}

bool X11FloatingWindowSystem::hasWindowManager() const {
  const auto supportingWindow = [this](xcb_window_t window) {
    xcb_window_t named = XCB_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, window), &named, nullptr)) {
      return xcb_window_t{XCB_NONE};
    }
    return named;
  };
  const xcb_window_t check = supportingWindow(connection_->root());
  return check != XCB_NONE && supportingWindow(check) == check;
}

std::vector<xcb_atom_t> X11FloatingWindowSystem::windowStates(xcb_window_t window) const {
  xcb_ewmh_get_atoms_reply_t reply;
  if (!xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &reply,
                                   nullptr)) {
    return {};
  }
  std::vector<xcb_atom_t> states(reply.atoms, reply.atoms + reply.atoms_len);
  xcb_ewmh_get_atoms_reply_wipe(&reply);
  return states;
}

void X11FloatingWindowSystem::finishRequests() { inputFocus(); }

void X11FloatingWindowSystem::noteQueuedEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) {
    noteFocusChange(*event);
    std::free(event);
  }
}

}  // namespace mivora
