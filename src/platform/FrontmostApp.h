#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class FrontmostApp;
template <>
std::shared_ptr<FrontmostApp> platformDefault<FrontmostApp>();

// The application whose window has the focus.
class FrontmostApp {
 public:
  struct Context {
    std::optional<std::string> appName;   // its display name
    std::optional<std::string> bundleId;  // its desktop-file id
    friend bool operator==(const Context&, const Context&) = default;
  };

  // The window in front as activity capture sees it: the launcher's own windows included.
  struct FrontWindow {
    Context application;
    std::int64_t processId = 0;   // 0 when unknown
    std::uint32_t windowId = 0;   // the window system's id
    std::string title;            // as the window manager reads it
    bool isLauncher = false;      // one of this program's windows
    friend bool operator==(const FrontWindow&, const FrontWindow&) = default;
  };

  virtual ~FrontmostApp() = default;

  // Any thread. Both parts empty when no application has the focus or it cannot be told.
  // The launcher's own windows never count: while one of them has the focus, the answer is
  // the application that had it when the launcher last showed its panel.
  virtual Context current() const = 0;

  // Any thread. The window that has the focus now, ours too; nothing without one.
  virtual std::optional<FrontWindow> frontWindow() const { return std::nullopt; }

  // Main thread, right before the launcher shows its panel: notes the application in front,
  // which `current()` answers with while the launcher's windows have the focus.
  virtual void rememberBeforeLauncherShows() {}

  // The process-wide service: the window manager's answer (nothing without a window system).
  static std::shared_ptr<FrontmostApp> shared() { return ProcessWide<FrontmostApp>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<FrontmostApp> service) {
    ProcessWide<FrontmostApp>::setShared(std::move(service));
  }
};

}  // namespace mivora
