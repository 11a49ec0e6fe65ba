#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InstalledApplications.h"
#include "platform/ProcessWide.h"

namespace mivora {

class ApplicationLauncher;
template <>
std::shared_ptr<ApplicationLauncher> platformDefault<ApplicationLauncher>();

// Opens documents and web addresses with the applications the desktop associates with them,
// and starts a chosen application. Every program it starts runs in a session of its own, so it
// outlives the launcher. No shell ever runs: an application's command line is split into an
// argument vector by the desktop-entry rules.
class ApplicationLauncher {
 public:
  virtual ~ApplicationLauncher() = default;

  // Main thread. Opens the URI ("file:///…", "https://…", "mailto:…") with its default
  // application; false when no application handles it or it could not be started.
  virtual bool openWithDefault(const std::string& uri) = 0;

  // Main thread. Starts the application that the desktop entry at `desktopEntry` (a
  // ".desktop" file) describes, handing it the URIs; with none it just starts (or, when the
  // application handles that itself, activates) the application. False when the file is not
  // a launchable application or the start failed.
  virtual bool openWith(const std::filesystem::path& desktopEntry,
                        const std::vector<std::string>& uris) = 0;

  // Any thread. The application that opens the file by default; nothing when none does.
  virtual std::optional<InstalledApplication> defaultApplicationFor(
      const std::filesystem::path& file) const = 0;

  // Any thread. Every application that can open the file, the default first, then in the
  // desktop's order; empty when none can.
  virtual std::vector<InstalledApplication> applicationsFor(
      const std::filesystem::path& file) const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<ApplicationLauncher> shared() { return ProcessWide<ApplicationLauncher>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<ApplicationLauncher> service) {
    ProcessWide<ApplicationLauncher>::setShared(std::move(service));
  }
};

}  // namespace mivora
