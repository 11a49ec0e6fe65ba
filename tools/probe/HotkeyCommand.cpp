#include <charconv>
#include <cstdio>

#include "platform/linux/VirtualKeyCodes.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

std::uint32_t number(const std::string& text, const char* what) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string("hotkey: ") + what + " must be a number");
  }
  return value;
}

std::string hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", value);
  return buffer;
}

json xModifierNames(std::uint16_t mask) {
  json names = json::array();
  if (mask & XCB_MOD_MASK_SHIFT) names.push_back("Shift");
  if (mask & XCB_MOD_MASK_CONTROL) names.push_back("Control");
  if (mask & XCB_MOD_MASK_1) names.push_back("Mod1 (Alt)");
  if (mask & XCB_MOD_MASK_4) names.push_back("Mod4 (Super)");
  return names;
}

}  // namespace

// What the global hot key grabs for a stored key code and modifier mask.
json hotkeyCommand(const Arguments& arguments) {
  if (arguments.size() != 3) throw UsageError("hotkey takes a key code and a modifier mask");
  const std::uint32_t keyCode = number(arguments[1], "the key code");
  const std::uint32_t modifiers = number(arguments[2], "the modifier mask");
  const std::optional<xcb_keysym_t> keysym = keysymFor(keyCode);
  const std::uint16_t xModifiers = xModifiersFor(modifiers);
  return {{"keyCode", keyCode},
          {"modifiers", modifiers},
          {"keysym", keysym ? json(hex(*keysym)) : json(nullptr)},
          {"xModifiers", xModifiers},
          {"xModifierNames", xModifierNames(xModifiers)}};
}

}  // namespace mivora::probe
