#include "platform/linux/VirtualKeyCodes.h"

#include <algorithm>
#include <array>

namespace mivora {
namespace {

// Keys that type a character use the character as keysym (Latin-1 keysyms equal their code
// points); the others use the keysym values of X11's keysymdef.h.
constexpr std::array kVirtualKeys = {
    // Letters.
    VirtualKey{0, 'a'}, VirtualKey{11, 'b'}, VirtualKey{8, 'c'}, VirtualKey{2, 'd'},
    VirtualKey{14, 'e'}, VirtualKey{3, 'f'}, VirtualKey{5, 'g'}, VirtualKey{4, 'h'},
    VirtualKey{34, 'i'}, VirtualKey{38, 'j'}, VirtualKey{40, 'k'}, VirtualKey{37, 'l'},
    VirtualKey{46, 'm'}, VirtualKey{45, 'n'}, VirtualKey{31, 'o'}, VirtualKey{35, 'p'},
    VirtualKey{12, 'q'}, VirtualKey{15, 'r'}, VirtualKey{1, 's'}, VirtualKey{17, 't'},
    VirtualKey{32, 'u'}, VirtualKey{9, 'v'}, VirtualKey{13, 'w'}, VirtualKey{7, 'x'},
    VirtualKey{16, 'y'}, VirtualKey{6, 'z'},
    // Digits of the main block.
    VirtualKey{29, '0'}, VirtualKey{18, '1'}, VirtualKey{19, '2'}, VirtualKey{20, '3'},
    VirtualKey{21, '4'}, VirtualKey{23, '5'}, VirtualKey{22, '6'}, VirtualKey{26, '7'},
    VirtualKey{28, '8'}, VirtualKey{25, '9'},
    // Punctuation, as on a US layout.
    VirtualKey{24, '='}, VirtualKey{27, '-'}, VirtualKey{30, ']'}, VirtualKey{33, '['},
    VirtualKey{39, '\''}, VirtualKey{41, ';'}, VirtualKey{42, '\\'}, VirtualKey{43, ','},
    VirtualKey{44, '/'}, VirtualKey{47, '.'}, VirtualKey{50, '`'},
    VirtualKey{10, 0x00a7},  // section, the extra key of ISO keyboards
    VirtualKey{93, 0x00a5},  // yen (JIS)
    VirtualKey{94, '_'},     // underscore (JIS)
    // Whitespace and editing.
    VirtualKey{49, ' '},
    VirtualKey{36, 0xff0d},   // Return
    VirtualKey{48, 0xff09},   // Tab
    VirtualKey{51, 0xff08},   // BackSpace: the key labelled Delete deletes backwards
    VirtualKey{117, 0xffff},  // Delete, forwards
    VirtualKey{53, 0xff1b},   // Escape
    VirtualKey{114, 0xff63},  // Insert, where full-size keyboards of the other kind have Help
    VirtualKey{110, 0xff67},  // Menu
    // Navigation.
    VirtualKey{115, 0xff50},  // Home
    VirtualKey{119, 0xff57},  // End
    VirtualKey{116, 0xff55},  // Prior (Page Up)
    VirtualKey{121, 0xff56},  // Next (Page Down)
    VirtualKey{123, 0xff51},  // Left
    VirtualKey{126, 0xff52},  // Up
    VirtualKey{124, 0xff53},  // Right
    VirtualKey{125, 0xff54},  // Down
    // Function keys.
    VirtualKey{122, 0xffbe}, VirtualKey{120, 0xffbf}, VirtualKey{99, 0xffc0},
    VirtualKey{118, 0xffc1}, VirtualKey{96, 0xffc2}, VirtualKey{97, 0xffc3},
    VirtualKey{98, 0xffc4}, VirtualKey{100, 0xffc5}, VirtualKey{101, 0xffc6},
    VirtualKey{109, 0xffc7}, VirtualKey{103, 0xffc8}, VirtualKey{111, 0xffc9},
    VirtualKey{105, 0xffca}, VirtualKey{107, 0xffcb}, VirtualKey{113, 0xffcc},
    VirtualKey{106, 0xffcd}, VirtualKey{64, 0xffce}, VirtualKey{79, 0xffcf},
    VirtualKey{80, 0xffd0}, VirtualKey{90, 0xffd1},  // F1 to F20
    // Keypad.
    VirtualKey{82, 0xffb0}, VirtualKey{83, 0xffb1}, VirtualKey{84, 0xffb2},
    VirtualKey{85, 0xffb3}, VirtualKey{86, 0xffb4}, VirtualKey{87, 0xffb5},
    VirtualKey{88, 0xffb6}, VirtualKey{89, 0xffb7}, VirtualKey{91, 0xffb8},
    VirtualKey{92, 0xffb9},   // KP_0 to KP_9
    VirtualKey{65, 0xffae},   // KP_Decimal
    VirtualKey{67, 0xffaa},   // KP_Multiply
    VirtualKey{69, 0xffab},   // KP_Add
    VirtualKey{75, 0xffaf},   // KP_Divide
    VirtualKey{76, 0xff8d},   // KP_Enter
    VirtualKey{78, 0xffad},   // KP_Subtract
    VirtualKey{81, 0xffbd},   // KP_Equal
    VirtualKey{95, 0xffac},   // KP_Separator (the JIS keypad comma)
    VirtualKey{71, 0xff7f},   // Num_Lock, in the place of the keypad's Clear key
    // Modifier keys themselves.
    VirtualKey{56, 0xffe1}, VirtualKey{60, 0xffe2},  // Shift_L, Shift_R
    VirtualKey{59, 0xffe3}, VirtualKey{62, 0xffe4},  // Control_L, Control_R
    VirtualKey{58, 0xffe9}, VirtualKey{61, 0xffea},  // Alt_L, Alt_R
    VirtualKey{55, 0xffeb}, VirtualKey{54, 0xffec},  // Super_L, Super_R
    VirtualKey{57, 0xffe5},                          // Caps_Lock
    // Input method and media keys.
    VirtualKey{102, 0xff30},      // Eisu_toggle
    VirtualKey{104, 0xff27},      // Hiragana_Katakana
    VirtualKey{72, 0x1008ff13},   // XF86AudioRaiseVolume
    VirtualKey{73, 0x1008ff11},   // XF86AudioLowerVolume
    VirtualKey{74, 0x1008ff12},   // XF86AudioMute
};

constexpr xcb_keysym_t kUpperCaseA = 'A';
constexpr xcb_keysym_t kUpperCaseZ = 'Z';
constexpr xcb_keysym_t kLowerCaseOffset = 'a' - 'A';

struct ModifierBit {
  std::uint32_t storedMask;
  std::uint16_t xMask;
};

constexpr std::array kModifierBits = {
    ModifierBit{kCommandKeyMask, XCB_MOD_MASK_4},
    ModifierBit{kShiftKeyMask, XCB_MOD_MASK_SHIFT},
    ModifierBit{kRightShiftKeyMask, XCB_MOD_MASK_SHIFT},
    ModifierBit{kOptionKeyMask, XCB_MOD_MASK_1},
    ModifierBit{kRightOptionKeyMask, XCB_MOD_MASK_1},
    ModifierBit{kControlKeyMask, XCB_MOD_MASK_CONTROL},
    ModifierBit{kRightControlKeyMask, XCB_MOD_MASK_CONTROL},
};

}  // namespace

std::span<const VirtualKey> virtualKeys() { return kVirtualKeys; }

std::optional<xcb_keysym_t> keysymFor(std::uint32_t keyCode) {
  const auto found = std::ranges::find(kVirtualKeys, keyCode, &VirtualKey::keyCode);
  if (found == kVirtualKeys.end()) return std::nullopt;
  return found->keysym;
}

std::optional<std::uint32_t> keyCodeFor(xcb_keysym_t keysym) {
  if (keysym >= kUpperCaseA && keysym <= kUpperCaseZ) keysym += kLowerCaseOffset;
  const auto found = std::ranges::find(kVirtualKeys, keysym, &VirtualKey::keysym);
  if (found == kVirtualKeys.end()) return std::nullopt;
  return found->keyCode;
}

std::uint16_t xModifiersFor(std::uint32_t storedMask) {
  std::uint16_t xMask = 0;
  for (const ModifierBit& bit : kModifierBits) {
    if ((storedMask & bit.storedMask) != 0) xMask |= bit.xMask;
  }
  return xMask;
}

}  // namespace mivora
