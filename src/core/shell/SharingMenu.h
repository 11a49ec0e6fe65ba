#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "platform/Pasteboard.h"
#include "platform/StandardApplications.h"

namespace mivora {

// The share menu of a file result. The desktop has no common share sheet, so the launcher
// offers its own two ways to pass a file on; the window shows the entries and calls `perform`.
class SharingMenu {
 public:
  enum class Entry { email, copyFile };

  struct Item {
    Entry entry;
    std::string_view title;
  };

  static constexpr std::array<Item, 2> kItems = {{
      {Entry::email, "Email…"},
      {Entry::copyFile, "Copy File"},
  }};

  // Main thread. "Email…" opens a new message with the file attached; "Copy File" puts the file
  // on the pasteboard so a file manager can paste it. False when it could not be done.
  static bool perform(Entry entry, const std::filesystem::path& file,
                      StandardApplications& applications, Pasteboard& pasteboard);
};

}  // namespace mivora
