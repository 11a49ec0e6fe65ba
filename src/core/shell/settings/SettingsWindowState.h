#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/shell/settings/SettingsPage.h"
#include "core/shell/settings/SettingsRouter.h"

namespace mivora {

// What the settings window shows, without its widgets: the page shown, the count of missing
// essential permissions and the sidebar badges. The view makes a page's widgets anew whenever
// `page()` changes and calls `refreshBadge()` every 2 seconds. Main thread only.
class SettingsWindowState {
 public:
  struct Badge {
    std::string text;
    std::string tint;  // "#rrggbb"
  };

  // `missingEssentialCount` counts the essential permissions not granted (never prompting);
  // the default counts them through `isGranted(SystemPermission)`.
  explicit SettingsWindowState(SettingsRouter& router,
                               std::function<int()> missingEssentialCount = {});
  ~SettingsWindowState();
  SettingsWindowState(const SettingsWindowState&) = delete;
  SettingsWindowState& operator=(const SettingsWindowState&) = delete;

  SettingsPage page() const { return page_; }
  // The place on the page the last followed request asked for, which is cleared.
  std::optional<SettingsSection> takeSection() { return std::exchange(section_, std::nullopt); }
  // A sidebar choice; the router is left alone.
  void select(SettingsPage page);
  int missingPermissions() const { return missingPermissions_; }
  std::optional<Badge> badge(SettingsPage page) const;

  // Shows the page the router asks for, if any, and consumes the request. The view calls it
  // when it comes on screen; router changes call it by themselves.
  void followRouter();
  // Counts the missing permissions again (the view's 2-second timer).
  void refreshBadge();

  // Runs after `page()` or a badge changed.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  static constexpr int kBadgeRefreshMs = 2000;

 private:
  void changed();

  SettingsRouter& router_;
  std::function<int()> missingEssentialCount_;
  SettingsRouter::ObserverId routerObserver_ = 0;
  int missingPermissions_ = 0;
  SettingsPage page_ = SettingsPage::general;
  std::optional<SettingsSection> section_;
  std::function<void()> onChange_;
};

}  // namespace mivora
