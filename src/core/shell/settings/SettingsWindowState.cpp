#include "core/shell/settings/SettingsWindowState.h"

#include "core/model/SystemPermission.h"

namespace mivora {

namespace {

constexpr std::string_view kBadgeTint = "#ff9500";  // orange

int countMissingEssentials() {
  int missing = 0;
  for (const SystemPermission permission : essentialPermissions()) {
    if (!isGranted(permission)) ++missing;
  }
  return missing;
}

}  // namespace

SettingsWindowState::SettingsWindowState(SettingsRouter& router,
                                         std::function<int()> missingEssentialCount)
    : router_(router),
      missingEssentialCount_(missingEssentialCount ? std::move(missingEssentialCount)
                                                   : std::function<int()>(countMissingEssentials)) {
  missingPermissions_ = missingEssentialCount_();
  // The waiting request decides the first page but stays until the window comes on screen.
  if (const auto requested = router_.requested()) {
    page_ = *requested;
  } else {
    page_ = missingPermissions_ > 0 ? SettingsPage::permissions : SettingsPage::general;
  }
  routerObserver_ = router_.observe([this] { followRouter(); });
}

SettingsWindowState::~SettingsWindowState() { router_.removeObserver(routerObserver_); }

void SettingsWindowState::select(SettingsPage page) {
  if (page == page_) return;
  page_ = page;
  changed();
}

std::optional<SettingsWindowState::Badge> SettingsWindowState::badge(SettingsPage page) const {
  if (page != SettingsPage::permissions || missingPermissions_ <= 0) return std::nullopt;
  return Badge{std::to_string(missingPermissions_), std::string(kBadgeTint)};
}

void SettingsWindowState::followRouter() {
  const auto requested = router_.take();
  if (!requested) return;
  page_ = *requested;
  section_ = router_.takeSection();
  changed();
}

void SettingsWindowState::refreshBadge() {
  const int missing = missingEssentialCount_();
  if (missing == missingPermissions_) return;
  missingPermissions_ = missing;
  changed();
}

void SettingsWindowState::changed() {
  if (onChange_) onChange_();
}

}  // namespace mivora
