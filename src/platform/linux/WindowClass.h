#pragma once

#include <string>
#include <string_view>

namespace mivora {

// The ICCCM WM_CLASS of a window: the instance name and the class name its program gave it.
struct WindowClass {
  std::string instance;   // "Navigator"
  std::string className;  // "firefox-esr"

  // The two strings of a WM_CLASS property, each ended by a NUL byte; a missing end counts
  // as one. Empty parts when the value holds fewer strings.
  static WindowClass parse(std::string_view property);

  // Whether a window of this class belongs to the application with the desktop-file id
  // (without ".desktop") and the entry's StartupWMClass (empty when it has none): either
  // name equals the id or the StartupWMClass, letter case ignored.
  bool belongsTo(std::string_view applicationId, std::string_view startupWmClass) const;

  friend bool operator==(const WindowClass&, const WindowClass&) = default;
};

}  // namespace mivora
