#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessWide.h"

namespace mivora {

// An application the user can start, as the desktop describes it.
struct InstalledApplication {
  std::string id;              // the desktop-file id without ".desktop": "org.gnome.Nautilus"
  std::filesystem::path path;  // the file that describes it
  std::string name;            // its name as written, untranslated
  std::optional<std::string> localizedName;  // its name in the user's language, when given
  bool isBrowser = false;                    // it opens web addresses
  // What kind of program it is, in the user's language when given: "Text Editor", "shell;
  // prompt", "Edit text files". A menu's search matches them below the name.
  std::optional<std::string> genericName;
  std::vector<std::string> keywords;
  std::optional<std::string> comment;

  friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

class InstalledApplications;
template <>
std::shared_ptr<InstalledApplications> platformDefault<InstalledApplications>();

// The applications of the desktop. Only applications the desktop's own menu shows are
// listed: helpers without a window of their own, entries whose TryExec program is missing and
// entries meant for other desktops (OnlyShowIn, NotShowIn) are left out.
class InstalledApplications {
 public:
  virtual ~InstalledApplications() = default;

  // Any thread; slow (reads the disk). The installed applications, one per id.
  virtual std::vector<InstalledApplication> installed() const = 0;

  // Any thread. The applications running now that the user switches between (with a normal
  // window on the taskbar), in the window manager's order; each has its desktop-file id.
  virtual std::vector<InstalledApplication> running() const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<InstalledApplications> shared() { return ProcessWide<InstalledApplications>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<InstalledApplications> service) {
    ProcessWide<InstalledApplications>::setShared(std::move(service));
  }
};

}  // namespace mivora
