#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/PasteKeystroke.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// Types Ctrl+V through the XTest extension of the X server of $DISPLAY, connecting at the
// first keystroke. Without a display or the extension it types nothing.
class XTestPasteKeystroke final : public PasteKeystroke {
 public:
  static constexpr xcb_keysym_t kControlKeysym = 0xffe3;  // Control_L
  static constexpr xcb_keysym_t kPasteKeysym = 0x0076;    // v

  bool send() override;

  // The key that types the keysym in a keyboard mapping (`keysymsPerKeycode` keysyms for
  // every key from `firstKeycode` on): the first key with it unshifted, else the first with it
  // at any level; nothing when no key has it.
  static std::optional<xcb_keycode_t> keycodeFor(xcb_keysym_t keysym,
                                                 std::span<const xcb_keysym_t> mapping,
                                                 int keysymsPerKeycode, xcb_keycode_t firstKeycode);

 private:
  // The connection, opened at the first call; null when it cannot be.
  XcbConnection* connection();

  std::mutex mutex_;
  std::unique_ptr<XcbConnection> connection_;  // guarded by mutex_
  bool triedToConnect_ = false;                // guarded by mutex_
};

}  // namespace mivora
