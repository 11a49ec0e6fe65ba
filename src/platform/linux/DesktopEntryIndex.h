#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowManager.h"
#include "platform/linux/WindowClass.h"

namespace mivora {

// The desktop entries of the session as GIO lists them (the user's shadowing the system's,
// hidden ones left out), read once, for telling which application a window belongs to.
class DesktopEntryIndex {
 public:
  // What a window is matched on.
  struct Entry {
    std::string id;  // without ".desktop"
    std::filesystem::path file;
    std::string startupWmClass;  // empty when the entry gives none
    std::string executable;      // the Exec program as written; empty when none
  };

  // The entries GIO knows now.
  static DesktopEntryIndex load();

  explicit DesktopEntryIndex(std::vector<Entry> entries);

  // The entry of a window: the first whose StartupWMClass is the window's class name, then
  // its instance name; else the entry whose id is one of them; else the first whose Exec
  // program, found on PATH, is `executable` (the canonical path of the window's program, when
  // known). Letter case is ignored in the names. Nothing when no entry fits.
  std::optional<RegularApplication> find(const WindowClass& window,
                                         const std::optional<std::filesystem::path>& executable);

 private:
  // The canonical path of each entry's Exec program (empty when it cannot be found), worked
  // out at the first look-up by program.
  const std::vector<std::filesystem::path>& resolvedExecutables();

  std::vector<Entry> entries_;  // ordered by id
  std::optional<std::vector<std::filesystem::path>> resolved_;
};

}  // namespace mivora
