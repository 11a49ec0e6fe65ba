#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/RgbaImage.h"
#include "platform/ProcessWide.h"

namespace mivora {

// An application with at least one window on the screen.
struct RunningApplication {
  std::string id;    // its desktop-file id without ".desktop"; its window class when no
                     // desktop entry describes it
  std::string name;  // its display name (the entry's name in the user's language)
  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// An application the user switches between: it has a normal window that is not kept off the
// taskbar, and a desktop entry describes it.
struct RegularApplication {
  std::string id;                   // the entry's desktop-file id without ".desktop"
  std::filesystem::path entryFile;  // the entry
  friend bool operator==(const RegularApplication&, const RegularApplication&) = default;
};

// One normal window that is not kept off the taskbar. A window of a program no desktop entry
// describes (xmessage, a program started from a terminal) is named by its window class.
struct DesktopWindow {
  std::uint32_t id = 0;         // the window system's id of the window
  std::string applicationId;    // the entry's desktop-file id without ".desktop"; else the class
  std::string applicationName;  // the entry's name in the user's language; else the class
  std::int64_t processId = 0;   // the window's process on this machine; 0 when unknown
  std::string title;            // UTF-8; text that is not is decoded with U+FFFD for faults
  bool hasDesktopEntry = true;  // false when it is named by its class
  friend bool operator==(const DesktopWindow&, const DesktopWindow&) = default;
};

// The window that has the focus, whatever application a desktop entry says it is.
struct ActiveWindow {
  std::uint32_t id = 0;           // the window system's id of the window
  RunningApplication application;
  std::int64_t processId = 0;     // the window's process on this machine; 0 when unknown
  std::string title;              // as `DesktopWindow::title`
  friend bool operator==(const ActiveWindow&, const ActiveWindow&) = default;
};

class WindowManager;
template <>
std::shared_ptr<WindowManager> platformDefault<WindowManager>();

// The windows of the desktop, by application. An application is named by its desktop-file id
// (without ".desktop"), as `InstalledApplication::id` names it; its windows are the top-level
// windows whose window class is its entry's StartupWMClass or its id, letter case ignored.
// Without a window system every question answers "none" and every request does nothing and
// returns false.
class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // Any thread. The application of the window that has the focus.
  virtual std::optional<RunningApplication> frontmostApplication() const = 0;

  // Any thread. The window that has the focus; nothing without one or a window system.
  virtual std::optional<ActiveWindow> activeWindow() const { return std::nullopt; }

  // Any thread. One entry per application with a window, in the order their first windows
  // were mapped.
  virtual std::vector<RunningApplication> runningApplications() const = 0;

  // Any thread. The applications of the normal windows (those of the normal type or of none)
  // that are not marked to stay off the taskbar, one entry per application, in the order the
  // window manager lists the windows. A window is matched to a desktop entry by its window
  // class (an entry's StartupWMClass first, then a desktop-file id, letter case ignored), then
  // by the program its process runs against the entry's Exec program. A window that no entry
  // describes gives nothing here.
  virtual std::vector<RegularApplication> regularApplications() const = 0;

  // Any thread. The normal windows that are not marked to stay off the taskbar, one entry per
  // window, the most recently raised first (the window manager's stacking, top first): those
  // of the regular applications above and those no desktop entry describes, named by their
  // window class (WM_CLASS's class, else its instance; a window with neither is left out).
  // The title is _NET_WM_NAME, else WM_NAME read as Latin-1.
  virtual std::vector<DesktopWindow> windows() const = 0;

  // Any thread. The window's own icon (_NET_WM_ICON): of the sizes it offers, the smallest at
  // least `side` pixels wide, else the largest; nothing when it offers none.
  virtual std::optional<RgbaImage> windowIcon(std::uint32_t /*windowId*/, int /*side*/) const {
    return std::nullopt;
  }

  // Any thread. Whether the application has a window now.
  virtual bool isRunning(const std::string& applicationId) const = 0;

  // Main thread. Brings the application's topmost window to the front and gives it the focus
  // (restoring it when minimised). False when it has no window.
  virtual bool activate(const std::string& applicationId) = 0;

  // Main thread. Minimises every window of the application. False when it has none.
  virtual bool hide(const std::string& applicationId) = 0;

  // Main thread. Asks every window of the application to close, as its close button would;
  // the application may still ask the user first. False when it has no window.
  virtual bool quit(const std::string& applicationId) = 0;

  // Main thread. Brings the application's frontmost window whose title is exactly `title` to the
  // front and gives it the focus. False when it has no such window.
  virtual bool raiseWindow(const std::string& applicationId, const std::string& title) = 0;

  // The process-wide service: the X11 one when a display can be reached at first use, else
  // one that has no windows; a test may replace it.
  static std::shared_ptr<WindowManager> shared() { return ProcessWide<WindowManager>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<WindowManager> service) {
    ProcessWide<WindowManager>::setShared(std::move(service));
  }
};

}  // namespace mivora
