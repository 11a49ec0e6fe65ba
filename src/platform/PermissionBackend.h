#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

class PermissionBackend;
template <>
std::shared_ptr<PermissionBackend> platformDefault<PermissionBackend>();

// The operating system's side of the system's permissions: whether each grant is held, the
// system's own prompts, browser automation consent and the settings page of each permission.
// Failures never surface: a grant that cannot be tested is not held.
class PermissionBackend {
 public:
  // The grants the operating system gives or withholds.
  enum class Grant {
    userFolders,    // reading the user's protected folders
    windowControl,  // listing and switching other applications' windows
    calendar,       // reading the user's calendars
    screenCapture,  // reading the screen's contents
  };

  virtual ~PermissionBackend() = default;

  // Any thread; never asks the user.
  virtual bool isGranted(Grant grant) const = 0;
  // Main thread. Asks for the grant with the system's own prompt where it has one (it may
  // have none) and answers whether the grant is held afterwards. May block while asking.
  virtual bool requestGrant(Grant grant) = 0;

  // Any thread. The application ids of the supported browsers running now, in the order of
  // the supported-browser table.
  virtual std::vector<std::string> runningBrowsers() const = 0;
  // Whether the browser may be scripted. Without `mayAskUser` any thread and never prompts;
  // with it main thread, and the system may ask the user for consent first.
  virtual bool mayAutomate(const std::string& browserId, bool mayAskUser) = 0;

  // Main thread. Shows the settings page of a permission by its anchor ("Privacy_AllFiles",
  // "Privacy_Accessibility", …); an unknown anchor does nothing.
  virtual void openSettingsPane(std::string_view anchor) = 0;

  // The process-wide backend: the Linux one unless a test replaced it.
  static std::shared_ptr<PermissionBackend> shared() { return ProcessWide<PermissionBackend>::shared(); }
  // Tests only: replaces the shared backend (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<PermissionBackend> backend) {
    ProcessWide<PermissionBackend>::setShared(std::move(backend));
  }
};

}  // namespace mivora
