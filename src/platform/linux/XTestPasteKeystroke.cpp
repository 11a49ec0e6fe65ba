#include "platform/linux/XTestPasteKeystroke.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

namespace mivora {
namespace {

// The keyboard mapping of the server's whole keycode range, as one keysym list.
struct KeyboardMapping {
  std::vector<xcb_keysym_t> keysyms;
  int keysymsPerKeycode = 0;
  xcb_keycode_t firstKeycode = 0;
};

std::optional<KeyboardMapping> readKeyboardMapping(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  if (reply == nullptr) return std::nullopt;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
  KeyboardMapping mapping{
      {keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply)},
      reply->keysyms_per_keycode,
      setup->min_keycode};
  std::free(reply);
  return mapping;
}

void fakeKey(xcb_connection_t* connection, std::uint8_t type, xcb_keycode_t key) {
  xcb_test_fake_input(connection, type, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                      /*deviceid=*/0);
}

}  // namespace

std::optional<xcb_keycode_t> XTestPasteKeystroke::keycodeFor(
    xcb_keysym_t keysym, std::span<const xcb_keysym_t> mapping, int keysymsPerKeycode,
    xcb_keycode_t firstKeycode) {
  if (keysymsPerKeycode <= 0) return std::nullopt;
  const std::size_t keys = mapping.size() / static_cast<std::size_t>(keysymsPerKeycode);
  for (int level = 0; level < keysymsPerKeycode; ++level) {
    for (std::size_t key = 0; key < keys; ++key) {
      if (mapping[key * keysymsPerKeycode + level] == keysym) {
        return static_cast<xcb_keycode_t>(firstKeycode + key);
      }
    }
  }
  return std::nullopt;
}

XcbConnection* XTestPasteKeystroke::connection() {
  if (!triedToConnect_) {
    triedToConnect_ = true;
    connection_ = XcbConnection::open();
  }
  return connection_ && !connection_->isBroken() ? connection_.get() : nullptr;
}

bool XTestPasteKeystroke::send() {
  std::lock_guard lock(mutex_);
  XcbConnection* x11 = connection();
  if (x11 == nullptr) return false;
  xcb_connection_t* raw = x11->get();
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(raw, &xcb_test_id);
  if (xtest == nullptr || !xtest->present) return false;
  const auto mapping = readKeyboardMapping(raw);
  if (!mapping) return false;
  const auto control = keycodeFor(kControlKeysym, mapping->keysyms, mapping->keysymsPerKeycode,
                                  mapping->firstKeycode);
  const auto paste = keycodeFor(kPasteKeysym, mapping->keysyms, mapping->keysymsPerKeycode,
                                mapping->firstKeycode);
  if (!control || !paste) return false;
  fakeKey(raw, XCB_KEY_PRESS, *control);
  fakeKey(raw, XCB_KEY_PRESS, *paste);
  fakeKey(raw, XCB_KEY_RELEASE, *paste);
  fakeKey(raw, XCB_KEY_RELEASE, *control);
  // A round trip: the server has taken the keys before this returns, even when the
  // connection closes right after.
  std::free(xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr));
  return true;
}

}  // namespace mivora
