#pragma once

#include <optional>
#include <vector>

namespace mivora {

// When the application presents itself as a regular one (in the task bar, with its own
// windows) rather than as the launcher alone: from the moment an auxiliary window (settings,
// first run) is shown until the last visible one closes. Windows are named by the caller.
// Main thread.
class AuxiliaryWindowPolicy {
 public:
  struct Window {
    int id = 0;
    bool isVisible = false;
    bool isKey = false;
  };

  bool isRegular() const { return regular_; }

  // A window was shown.
  void windowShown() { regular_ = true; }
  // A window is closing; `windows` are the auxiliary windows made so far, settings first.
  void windowClosing(int closingId, const std::vector<Window>& windows);
  // The application became active: the window to bring back to the front, if any (the
  // first-run window first, then the settings window; only while regular, only a visible
  // window that is not already key).
  std::optional<int> windowToBringBack(const std::vector<Window>& firstRunThenSettings) const;

 private:
  bool regular_ = false;
};

}  // namespace mivora
