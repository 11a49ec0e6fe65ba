#include "core/model/KeyHint.h"

#include <algorithm>
#include <array>

#include "core/runtime/Text.h"

namespace mivora::KeyHint {
namespace {

struct Symbol {
  std::string_view symbol;
  std::string_view name;
};

// The grab's mapping of the stored modifiers (see the X11 global shortcut).
constexpr std::array<Symbol, 4> kHotkeyModifiers = {{
    {"\u2318", "Super"},  // ⌘
    {"\u2325", "Alt"},    // ⌥
    {"\u2303", "Ctrl"},   // ⌃
    {"\u21E7", "Shift"},  // ⇧
}};

constexpr std::array<Symbol, 5> kKeySymbols = {{
    {"\u21B5", "Enter"},      // ↵
    {"\u232B", "Backspace"},  // ⌫
    {"\u2326", "Delete"},     // ⌦
    {"\u238B", "Esc"},        // ⎋
    {"\u21E5", "Tab"},        // ⇥
}};

// The modifier symbol at the front of `text`, if any.
const Symbol* leadingModifier(std::string_view text) {
  for (const Symbol& modifier : kHotkeyModifiers) {
    if (text.starts_with(modifier.symbol)) return &modifier;
  }
  return nullptr;
}

std::string keyName(std::string_view key) {
  for (const Symbol& symbol : kKeySymbols) {
    if (key == symbol.symbol) return std::string(symbol.name);
  }
  return std::string(key);
}

}  // namespace

std::string hotkeyText(std::string_view storedName) {
  std::string_view rest = storedName;
  std::string shown;
  while (const Symbol* modifier = leadingModifier(rest)) {
    shown += modifier->name;
    shown += '+';
    rest.remove_prefix(modifier->symbol.size());
    // Stored names may space their modifiers apart ("⇧ ⌥ Space").
    const std::string_view afterSpaces = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
    if (leadingModifier(afterSpaces)) rest = afterSpaces;
  }
  if (shown.empty()) return std::string(storedName);
  return shown + keyName(text::trimmedWhitespace(rest));
}

}  // namespace mivora::KeyHint
