#pragma once

#include <functional>
#include <memory>

#include "core/shell/LocalAIHealthMonitor.h"
#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/shell/settings/SearchPageModel.h"
#include "core/shell/settings/SettingsPage.h"

namespace mivora {

class GlobalShortcutManager;
class MainLoop;
class UserSettings;

// What the settings pages act on, handed to each page when it is made. The application fills
// it once; a page takes what it needs. Services a page needs besides these are added here.
struct SettingsPageContext {
  std::shared_ptr<UserSettings> settings;
  // The launcher's hot key, registered again when the General page changes it.
  std::shared_ptr<GlobalShortcutManager> shortcuts;
  // Asks the window to show another page (a page's link to another page).
  std::function<void(SettingsPage)> showPage;
  // Local AI's health, and what a new install view of the Search page acts on; without them
  // the Local AI switch stays disabled.
  std::shared_ptr<LocalAIHealthMonitor> localAI;
  std::function<LocalModelInstallSectionModel::Services()> localModelInstall;
  // Main thread: the on-screen text capture's status for the Search page; empty: "Off".
  std::function<std::string()> visualStatus;
  // Main thread: exports the search history for evaluation, as the tray's command does (the
  // Privacy page's row); empty: no such row.
  std::function<void()> exportSearchHistory;
  // The stores the Privacy page's clear rows delete from; called when that page is made.
  std::function<PrivacyPageModel::Stores()> privacyStores;
  // The Search page's services but its way to the main thread; called when that page is made.
  std::function<SearchPageModel::Services()> searchServices;
  // The main thread, where a page's background work hands its results back; it outlives the
  // pages and the work they started. Needed by the Search page.
  MainLoop* mainLoop = nullptr;
};

}  // namespace mivora
