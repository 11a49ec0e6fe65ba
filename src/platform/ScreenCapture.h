#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/RgbaImage.h"
#include "platform/ProcessWide.h"

namespace mivora {

// A top-level window that is on the screen now.
struct OnScreenWindow {
  std::uint32_t number = 0;     // the window system's id of the window
  std::int64_t processId = 0;   // its process on this machine; 0 when unknown
  std::string owner;            // its application's display name, else its window class
  std::string title;            // _NET_WM_NAME, else WM_NAME read as Latin-1
  int width = 0;                // in pixels
  int height = 0;
  friend bool operator==(const OnScreenWindow&, const OnScreenWindow&) = default;
};

// A picture of one window, or why there is none.
struct WindowScreenshot {
  std::optional<RgbaImage> image;
  std::string error;  // the window system's error in words when there is no image
};

class ScreenCapture;
template <>
std::shared_ptr<ScreenCapture> platformDefault<ScreenCapture>();

// The windows on the screen and pictures of them, for on-screen text capture. On X11 access is
// having a display; there is nothing to ask for. Without one (or under Wayland) there are no
// windows and every screenshot fails.
class ScreenCapture {
 public:
  // Larger windows are never captured: their picture alone would take hundreds of megabytes.
  static constexpr std::int64_t kMaximumPixels = 50'000'000;

  virtual ~ScreenCapture() = default;

  // Any thread. Whether windows can be seen and captured now.
  virtual bool hasAccess() const = 0;
  // Main thread. Asks for access; nothing to do where access cannot be granted by the user.
  virtual void requestAccess() {}
  // Any thread. The managed windows that are viewable, front first.
  virtual std::vector<OnScreenWindow> onScreenWindows() const = 0;
  // Any thread. The window's pixels at its own size, without the cursor.
  virtual WindowScreenshot screenshot(std::uint32_t windowNumber) const = 0;

  // The process-wide service: the X server's unless a test replaced it.
  static std::shared_ptr<ScreenCapture> shared() { return ProcessWide<ScreenCapture>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<ScreenCapture> service) {
    ProcessWide<ScreenCapture>::setShared(std::move(service));
  }
};

}  // namespace mivora
