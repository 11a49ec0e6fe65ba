#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/GlobalShortcutManager.h"
#include "platform/linux/XcbConnection.h"

namespace mivora {

// The hot key as a passive key grab on the root window, on a connection of its own: one grab
// for every state of Caps Lock and Num Lock, so the locks do not disable the key. A listener
// thread waits for the grabbed presses and posts each to the main loop; a held key triggers
// once (XKB detectable auto-repeat, and repeated presses of the same key are dropped).
// Failures are printed to `out`, one line each, with the X error code (10, BadAccess, when
// another client holds the combination; 2, BadValue, when no key of the keyboard has it).
// The main loop must outlive the registration: call `unregister()` before it goes.
class X11GlobalShortcut final : public GlobalShortcutManager {
 public:
  // Nothing when no display can be reached.
  static std::shared_ptr<X11GlobalShortcut> connect(MainLoop& mainLoop, std::ostream& out);

  X11GlobalShortcut(std::unique_ptr<XcbConnection> connection, MainLoop& mainLoop,
                    std::ostream& out);
  ~X11GlobalShortcut() override;
  X11GlobalShortcut(const X11GlobalShortcut&) = delete;
  X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

  void registerShortcut(std::function<void()> onTrigger, std::uint32_t keyCode,
                        std::uint32_t modifiers) override;
  void updateShortcut(std::uint32_t keyCode, std::uint32_t modifiers) override;
  void unregister() override;
  std::uint32_t lastTriggerTime() const override;
  bool isRegistered() const override;
  bool isTakenByAnotherProgram() const override;
  // The combination in words, as the desktop names its keys ("Alt+Space", "Ctrl+Shift+K").
  static std::string keysInWords(std::uint32_t keyCode, std::uint32_t modifiers);

 private:
  // What the main thread keeps of the presses; posted presses reach it only while it lives.
  struct Delivery {
    std::function<void()> onTrigger;
    std::uint32_t lastTriggerTime = 0;
  };
  // The grabbed keys and modifiers, and the lock modifiers a press may carry besides.
  struct Grab {
    std::vector<xcb_keycode_t> keys;
    std::uint16_t modifiers = 0;
    std::uint16_t ignoredModifiers = 0;
  };
  using ErrorCode = std::uint8_t;

  // Grabs the combination; the X error code when it cannot.
  std::optional<ErrorCode> grab(std::uint32_t keyCode, std::uint32_t modifiers);
  void ungrab();
  // Starts the listener thread unless it runs; the X error code when it cannot.
  std::optional<ErrorCode> startListening();
  void stopListening();
  void listen(std::weak_ptr<Delivery> delivery);
  bool isGrabbed(xcb_keycode_t key, std::uint16_t state) const;
  void post(std::weak_ptr<Delivery> delivery, std::uint32_t time);

  std::unique_ptr<XcbConnection> connection_;
  MainLoop& mainLoop_;
  std::ostream& out_;
  std::shared_ptr<Delivery> delivery_;  // main thread
  xcb_window_t wakeWindow_ = XCB_NONE;  // main thread; receives the message that ends listen()
  std::thread listener_;                // main thread
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::optional<Grab> grab_;  // guarded by mutex_
  bool taken_ = false;        // guarded by mutex_
};

}  // namespace mivora
