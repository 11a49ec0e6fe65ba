#pragma once

#include <string>
#include <string_view>

namespace mivora::KeyHint {

// The keys as this desktop names them, for every hint, status and menu text the launcher
// shows. Two mappings apply because two different readers take the keys:
// - inside the panel the search field's routing takes Ctrl for ⌘, Alt for ⌥ and Super (Meta)
//   for ⌃, so the panel's hints below name those keys;
// - the global hot key is grabbed from X11 with Mod4 (Super) for ⌘, Mod1 (Alt) for ⌥ and
//   Control for ⌃, so `hotkeyText` names the keys of that grab.
// Stored values (the hot key's stored name such as "⌥ Space", action identifiers) keep their
// symbols; only what is shown goes through here.

inline constexpr std::string_view kReturn = "Enter";                 // ↵
inline constexpr std::string_view kEscape = "Esc";                   // ⎋
inline constexpr std::string_view kCommandReturn = "Ctrl+Enter";     // ⌘↵
inline constexpr std::string_view kOptionReturn = "Alt+Enter";       // ⌥↵
inline constexpr std::string_view kCommandDelete = "Ctrl+Backspace"; // ⌘⌫
inline constexpr std::string_view kCommandZ = "Ctrl+Z";
inline constexpr std::string_view kCommandK = "Ctrl+K";
inline constexpr std::string_view kCommandY = "Ctrl+Y";
inline constexpr std::string_view kCommandComma = "Ctrl+,";

// A stored hot-key name as this desktop writes it: the modifier symbols at its front become
// "Super", "Alt", "Ctrl" and "Shift" in their stored order, joined to the key by "+"
// ("⌥ Space" → "Alt+Space", "⌃⌥ K" → "Ctrl+Alt+K", "⇧ ⌥ Space" → "Shift+Alt+Space"). Key symbols become their names ("↵" →
// "Enter", "⌫" → "Backspace", "⎋" → "Esc", "⇥" → "Tab"). A name without modifier symbols
// comes back as it is. Pure; any thread.
std::string hotkeyText(std::string_view storedName);

}  // namespace mivora::KeyHint
