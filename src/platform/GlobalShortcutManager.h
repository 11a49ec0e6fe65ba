#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class MainLoop;

class GlobalShortcutManager;
template <>
std::shared_ptr<GlobalShortcutManager> platformDefault<GlobalShortcutManager, MainLoop>(MainLoop&);

// The one system-wide key combination that shows and hides the launcher. Key codes and
// modifier masks are the stored settings' codes (key code 49 is Space, mask 2048 is Option),
// translated to the window system's keys by the backend.
// Threads: register/updateShortcut/unregister on the main thread; `onTrigger` runs there too.
class GlobalShortcutManager {
 public:
  virtual ~GlobalShortcutManager() = default;

  // Stores the callback and registers the combination. A failure is printed, naming the key in
  // words ("Alt+Space").
  virtual void registerShortcut(std::function<void()> onTrigger, std::uint32_t keyCode,
                                std::uint32_t modifiers) = 0;
  // Replaces the registered combination.
  virtual void updateShortcut(std::uint32_t keyCode, std::uint32_t modifiers) = 0;
  virtual void unregister() = 0;
  // Main thread. Whether a combination is registered now (false after a registration the
  // window system refused).
  virtual bool isRegistered() const = 0;
  // Main thread. Whether the last combination asked for was refused because another program
  // holds it (the user should choose another).
  virtual bool isTakenByAnotherProgram() const = 0;
  // The window system's time stamp of the last press delivered (0: none), so the window it
  // shows may take the focus.
  virtual std::uint32_t lastTriggerTime() const = 0;

  // The process-wide manager (X11 when a display can be reached, else one that registers
  // nothing); created on first use with the main loop presses are delivered on. Later calls
  // return the same manager whatever loop they pass; `setShared(nullptr)` makes the next
  // call create the system's manager again.
  static std::shared_ptr<GlobalShortcutManager> shared(MainLoop& mainLoop) {
    return ProcessWide<GlobalShortcutManager>::shared(mainLoop);
  }
  static void setShared(std::shared_ptr<GlobalShortcutManager> manager) {
    ProcessWide<GlobalShortcutManager>::setShared(std::move(manager));
  }
};

}  // namespace mivora
