#include "platform/linux/X11GlobalShortcut.h"

#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <ostream>

#include "core/runtime/MainLoop.h"
#include "platform/linux/VirtualKeyCodes.h"

namespace mivora {
namespace {

constexpr std::uint8_t kBadValue = XCB_VALUE;
constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
constexpr std::uint8_t kEventTypeMask = 0x7f;  // without the "sent by SendEvent" bit
// The eight modifiers of a key event's state; the bits above are mouse buttons.
constexpr std::uint16_t kModifierBits = 0xff;
constexpr std::uint8_t kBadAccess = XCB_ACCESS;  // another client holds the grab
constexpr const char* kStillReachable =
    "Orvanta is still reachable from its tray icon and with `orvanta --toggle`.";

template <typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Owned<T> own(T* pointer) {
  return Owned<T>(pointer, &std::free);
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Every key of the keyboard that types the keysym, at any level.
std::vector<xcb_keycode_t> keysOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> keys;
  const auto found = own(xcb_key_symbols_get_keycode(symbols, keysym));
  for (const xcb_keycode_t* key = found.get(); key != nullptr && *key != XCB_NO_SYMBOL; ++key) {
    if (std::ranges::find(keys, *key) == keys.end()) keys.push_back(*key);
  }
  return keys;
}

// The modifier bit the Num Lock key sets; 0 when no modifier holds it.
std::uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
  const std::vector<xcb_keycode_t> numLockKeys = keysOf(symbols, kNumLockKeysym);
  const auto mapping = own(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!mapping || numLockKeys.empty()) return 0;
  const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int keysPerModifier = mapping->keycodes_per_modifier;
  constexpr int kModifierCount = 8;
  for (int modifier = 0; modifier < kModifierCount; ++modifier) {
    for (int at = 0; at < keysPerModifier; ++at) {
      if (std::ranges::find(numLockKeys, keys[modifier * keysPerModifier + at]) !=
          numLockKeys.end()) {
        return static_cast<std::uint16_t>(1U << modifier);
      }
    }
  }
  return 0;
}

// The lock states a press may come with: none, Caps Lock, Num Lock, both.
std::vector<std::uint16_t> lockCombinations(std::uint16_t numLock) {
  std::vector<std::uint16_t> combinations;
  for (const std::uint16_t locks : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock,
                                    static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)}) {
    if (std::ranges::find(combinations, locks) == combinations.end()) {
      combinations.push_back(locks);
    }
  }
  return combinations;
}

// Asks the server to report a held key as repeated presses without releases, so the listener
// can tell a repeat from a new press; without XKB the listener's fallback applies.
void requestDetectableAutoRepeat(xcb_connection_t* connection) {
  const auto use = own(xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr));
  if (!use || !use->supported) return;
  constexpr std::uint32_t kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  own(xcb_xkb_per_client_flags_reply(
      connection,
      xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, /*change=*/kDetectable,
                               /*value=*/kDetectable, /*ctrlsToChange=*/0, /*autoCtrls=*/0,
                               /*autoCtrlsValues=*/0),
      nullptr));
}

// A key's name as keyboards print it: "Space", "Enter", "K"; else its stored code.
std::string keyName(std::uint32_t keyCode) {
  constexpr std::array<std::pair<xcb_keysym_t, const char*>, 5> kNamed = {{
      {0x0020, "Space"}, {0xff0d, "Enter"}, {0xff09, "Tab"}, {0xff1b, "Esc"}, {0xff08, "Backspace"}}};
  const auto keysym = keysymFor(keyCode);
  if (!keysym) return "key " + std::to_string(keyCode);
  for (const auto& [named, name] : kNamed) {
    if (named == *keysym) return name;
  }
  if (*keysym > 0x20 && *keysym < 0x7f) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<int>(*keysym))));
  }
  return "key " + std::to_string(keyCode);
}

// The failure line of a grab, with the key in words and what to do about it.
std::string grabFailure(std::string_view what, std::uint32_t keyCode, std::uint32_t modifiers,
                        std::uint8_t error) {
  std::string line = "Failed to register " + std::string(what) + " " +
                     X11GlobalShortcut::keysInWords(keyCode, modifiers);
  if (error == kBadAccess) {
    return line + ": it is used by another program (X error " + std::to_string(error) +
           "). Choose another shortcut in Orvanta's Settings, General.";
  }
  return line + " (X error " + std::to_string(error) + ").";
}

void discardQueuedEvents(xcb_connection_t* connection) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

}  // namespace

std::shared_ptr<X11GlobalShortcut> X11GlobalShortcut::connect(MainLoop& mainLoop,
                                                              std::ostream& out) {
  auto connection = XcbConnection::open();
  if (!connection) return nullptr;
  return std::make_shared<X11GlobalShortcut>(std::move(connection), mainLoop, out);
}

X11GlobalShortcut::X11GlobalShortcut(std::unique_ptr<XcbConnection> connection, MainLoop& mainLoop,
                                     std::ostream& out)
    : connection_(std::move(connection)),
      mainLoop_(mainLoop),
      out_(out),
      delivery_(std::make_shared<Delivery>()) {
  requestDetectableAutoRepeat(connection_->get());
}

X11GlobalShortcut::~X11GlobalShortcut() {
  unregister();
  if (wakeWindow_ != XCB_NONE) {
    xcb_destroy_window(connection_->get(), wakeWindow_);
    xcb_flush(connection_->get());
  }
}

void X11GlobalShortcut::registerShortcut(std::function<void()> onTrigger, std::uint32_t keyCode,
                                         std::uint32_t modifiers) {
  delivery_->onTrigger = std::move(onTrigger);
  if (const auto error = startListening()) {
    out_ << "Failed to install the hot key listener: " << int{*error} << std::endl;
    return;
  }
  ungrab();
  if (const auto error = grab(keyCode, modifiers)) {
    out_ << grabFailure("the hot key", keyCode, modifiers, *error) << '\n'
         << kStillReachable << std::endl;
  }
}

void X11GlobalShortcut::updateShortcut(std::uint32_t keyCode, std::uint32_t modifiers) {
  ungrab();
  if (const auto error = grab(keyCode, modifiers)) {
    out_ << grabFailure("the new hot key", keyCode, modifiers, *error) << std::endl;
  }
}

std::string X11GlobalShortcut::keysInWords(std::uint32_t keyCode, std::uint32_t modifiers) {
  constexpr std::array<std::pair<std::uint32_t, const char*>, 4> kModifierNames = {{
      {kCommandKeyMask, "Super"},
      {kControlKeyMask | kRightControlKeyMask, "Ctrl"},
      {kShiftKeyMask | kRightShiftKeyMask, "Shift"},
      {kOptionKeyMask | kRightOptionKeyMask, "Alt"},
  }};
  std::string words;
  for (const auto& [mask, name] : kModifierNames) {
    if ((modifiers & mask) != 0) words += std::string(name) + "+";
  }
  return words + keyName(keyCode);
}

void X11GlobalShortcut::unregister() {
  ungrab();
  stopListening();
}

std::uint32_t X11GlobalShortcut::lastTriggerTime() const { return delivery_->lastTriggerTime; }

bool X11GlobalShortcut::isRegistered() const {
  std::lock_guard lock(mutex_);
  return grab_.has_value();
}

bool X11GlobalShortcut::isTakenByAnotherProgram() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::optional<X11GlobalShortcut::ErrorCode> X11GlobalShortcut::grab(std::uint32_t keyCode,
                                                                    std::uint32_t modifiers) {
  xcb_connection_t* connection = connection_->get();
  const auto keysym = keysymFor(keyCode);
  if (!keysym) return kBadValue;
  const KeySymbols symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
  if (!symbols) return kBadValue;
  Grab wanted{keysOf(symbols.get(), *keysym), xModifiersFor(modifiers), 0};
  if (wanted.keys.empty()) return kBadValue;
  const std::uint16_t numLock = numLockMask(connection, symbols.get());
  wanted.ignoredModifiers = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock);

  std::vector<xcb_void_cookie_t> requests;
  for (const xcb_keycode_t key : wanted.keys) {
    for (const std::uint16_t locks : lockCombinations(numLock)) {
      requests.push_back(xcb_grab_key_checked(connection, /*owner_events=*/0, connection_->root(),
                                              static_cast<std::uint16_t>(wanted.modifiers | locks),
                                              key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  std::optional<ErrorCode> firstError;
  for (const xcb_void_cookie_t request : requests) {
    const auto error = own(xcb_request_check(connection, request));
    if (error && !firstError) firstError = error->error_code;
  }
  std::lock_guard lock(mutex_);
  grab_ = std::move(wanted);
  taken_ = firstError == kBadAccess;
  if (firstError) {
    // A combination held in part would trigger only under some lock states: release it all.
    for (const xcb_keycode_t key : grab_->keys) {
      xcb_ungrab_key(connection, key, connection_->root(), XCB_MOD_MASK_ANY);
    }
    xcb_flush(connection);
    grab_.reset();
  }
  return firstError;
}

void X11GlobalShortcut::ungrab() {
  std::lock_guard lock(mutex_);
  taken_ = false;
  if (!grab_) return;
  for (const xcb_keycode_t key : grab_->keys) {
    xcb_ungrab_key(connection_->get(), key, connection_->root(), XCB_MOD_MASK_ANY);
  }
  xcb_flush(connection_->get());
  grab_.reset();
}

std::optional<X11GlobalShortcut::ErrorCode> X11GlobalShortcut::startListening() {
  if (listener_.joinable()) return std::nullopt;
  xcb_connection_t* connection = connection_->get();
  if (wakeWindow_ == XCB_NONE) {
    const xcb_window_t window = xcb_generate_id(connection);
    const auto error = own(xcb_request_check(
        connection, xcb_create_window_checked(
                        connection, /*depth=*/0, window, connection_->root(), /*x=*/0, /*y=*/0,
                        /*width=*/1, /*height=*/1, /*border_width=*/0, XCB_WINDOW_CLASS_INPUT_ONLY,
                        XCB_COPY_FROM_PARENT, 0, nullptr)));
    if (error) return error->error_code;
    wakeWindow_ = window;
  }
  // Presses of a combination grabbed while nobody listened are not delivered later.
  discardQueuedEvents(connection);
  stopping_ = false;
  listener_ = std::thread([this, delivery = std::weak_ptr(delivery_)] { listen(delivery); });
  return std::nullopt;
}

void X11GlobalShortcut::stopListening() {
  if (!listener_.joinable()) return;
  stopping_ = true;
  xcb_client_message_event_t wake{};
  wake.response_type = XCB_CLIENT_MESSAGE;
  wake.format = 32;
  wake.window = wakeWindow_;
  wake.type = XCB_ATOM_NONE;
  // With no event mask the server sends the event to the window's creator: us.
  xcb_send_event(connection_->get(), /*propagate=*/0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&wake));
  xcb_flush(connection_->get());
  listener_.join();
}

// Listener thread. Returns when asked to stop or when the connection breaks.
void X11GlobalShortcut::listen(std::weak_ptr<Delivery> delivery) {
  struct Release {
    xcb_keycode_t key;
    xcb_timestamp_t time;
  };
  std::optional<xcb_keycode_t> heldKey;
  std::optional<Release> lastRelease;
  while (const auto event = own(xcb_wait_for_event(connection_->get()))) {
    switch (event->response_type & kEventTypeMask) {
      case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        // Detectable auto-repeat repeats presses while the key is held; the server's plain
        // auto-repeat sends a release and a press with the same time stamp instead.
        const bool repeated =
            heldKey == press->detail ||
            (lastRelease && lastRelease->key == press->detail && lastRelease->time == press->time);
        heldKey = press->detail;
        if (!repeated && isGrabbed(press->detail, press->state)) post(delivery, press->time);
        break;
      }
      case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
        heldKey.reset();
        lastRelease = Release{release->detail, release->time};
        break;
      }
      case XCB_CLIENT_MESSAGE:
        if (stopping_) return;
        break;
      default:
        break;
    }
  }
}

bool X11GlobalShortcut::isGrabbed(xcb_keycode_t key, std::uint16_t state) const {
  std::lock_guard lock(mutex_);
  return grab_ && std::ranges::find(grab_->keys, key) != grab_->keys.end() &&
         (state & kModifierBits & ~grab_->ignoredModifiers) == grab_->modifiers;
}

void X11GlobalShortcut::post(std::weak_ptr<Delivery> delivery, std::uint32_t time) {
  mainLoop_.post([delivery = std::move(delivery), time] {
    const auto receiver = delivery.lock();
    if (!receiver) return;
    receiver->lastTriggerTime = time;
    // A copy, so a callback that registers a new one does not destroy itself while it runs.
    const auto onTrigger = receiver->onTrigger;
    if (onTrigger) onTrigger();
  });
}

}  // namespace mivora
