#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>

namespace mivora {

// The stored hot key is kept in the key codes and modifier masks the settings have always
// used: hardware-independent virtual key codes (0 is A, 49 is Space, 53 is Escape) and the
// stored modifier bits (256 Command, 512 Shift, 2048 Option, 4096 Control). These functions
// translate them to X11 keysyms and core modifier masks, so stored settings keep their meaning.

// One key of the table: a stored key code and the keysym of the same key.
struct VirtualKey {
  std::uint32_t keyCode = 0;
  xcb_keysym_t keysym = 0;
};

inline constexpr std::uint32_t kCommandKeyMask = 256;
inline constexpr std::uint32_t kShiftKeyMask = 512;
inline constexpr std::uint32_t kOptionKeyMask = 2048;
inline constexpr std::uint32_t kControlKeyMask = 4096;
inline constexpr std::uint32_t kRightShiftKeyMask = 8192;
inline constexpr std::uint32_t kRightOptionKeyMask = 16384;
inline constexpr std::uint32_t kRightControlKeyMask = 32768;

// Every key the table knows; each key code and each keysym occurs once.
std::span<const VirtualKey> virtualKeys();

// The keysym of a stored key code; nothing for a code no keyboard key has.
std::optional<xcb_keysym_t> keysymFor(std::uint32_t keyCode);
// The stored key code of a keysym; an upper-case letter names the same key as its lower case.
std::optional<std::uint32_t> keyCodeFor(xcb_keysym_t keysym);
// The X modifier mask (Shift, Control, Mod1 for Option, Mod4 for Command) of a stored modifier mask;
// the left and right variants name the same X modifier, other bits are ignored.
std::uint16_t xModifiersFor(std::uint32_t storedMask);

}  // namespace mivora
