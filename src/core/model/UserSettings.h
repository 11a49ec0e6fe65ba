#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DefaultsStore.h"
#include "platform/LoginItemService.h"

namespace mivora {

class MainLoop;

// The user's preferences, one instance for the program. Each preference is held in memory
// and mirrored in one user-defaults key: read once at creation, written at every assignment
// (also when the value did not change). Read from any thread; assigned on the main thread.
class UserSettings {
 public:
  // Running machinery that some assignments reach. The two capture hooks are queued on the
  // main loop; the hot-key hook runs at once on the assigning thread. Missing hooks are skipped.
  struct Hooks {
    MainLoop* mainLoop = nullptr;
    std::function<void()> configureActivityObserver;
    std::function<void()> configureVisualCapture;
    std::function<void(std::uint32_t keyCode, std::uint32_t modifiers)> updateShortcut;
  };

  enum class ChangePhase { willChange, didChange };
  using Observer = std::function<void(ChangePhase)>;
  using ObserverId = std::uint64_t;

  UserSettings(std::shared_ptr<DefaultsStore> store, std::shared_ptr<LoginItemService> loginItem);
  ~UserSettings();
  UserSettings(const UserSettings&) = delete;
  UserSettings& operator=(const UserSettings&) = delete;

  // The program's instance, created on first use over the user's defaults file and login item.
  static std::shared_ptr<UserSettings> shared();
  // Tests and start-up only: replaces the shared instance.
  static void setShared(std::shared_ptr<UserSettings> settings);

  void setHooks(Hooks hooks);

  // Why the latest assignment could not be written to the settings file (the value is kept
  // in memory all the same); nothing when it was written.
  std::optional<std::string> lastWriteFailure() const { return store_->lastWriteFailure(); }
  // Before the program ends: see DefaultsStore::finishWrites.
  void finishWrites() { store_->finishWrites(); }

  // Observers of one preference (by its key) hear of real changes only: once before and once
  // after. They run on the assigning thread, outside any lock of the settings.
  ObserverId observe(std::string key, Observer observer);
  void removeObserver(ObserverId id);

  // Sources.
  bool filesEnabled() const;
  void setFilesEnabled(bool value);
  bool applicationsEnabled() const;
  void setApplicationsEnabled(bool value);
  bool windowsEnabled() const;
  void setWindowsEnabled(bool value);
  bool mailEnabled() const;
  void setMailEnabled(bool value);
  bool clipboardEnabled() const;
  void setClipboardEnabled(bool value);
  bool browserTabsEnabled() const;
  void setBrowserTabsEnabled(bool value);

  // Context.
  bool calendarContextEnabled() const;
  void setCalendarContextEnabled(bool value);
  // Folders below which every calendar file is read, besides the standard places.
  std::vector<std::string> calendarFolders() const;
  void setCalendarFolders(std::vector<std::string> value);
  bool browserHistoryEnabled() const;
  void setBrowserHistoryEnabled(bool value);
  bool activityContextEnabled() const;
  void setActivityContextEnabled(bool value);
  bool visualMivoraEnabled() const;
  void setVisualMivoraEnabled(bool value);
  std::vector<std::string> visualMivoraExcludedBundleIDs() const;
  void setVisualMivoraExcludedBundleIDs(std::vector<std::string> value);
  std::vector<std::string> visualMivoraExcludedSites() const;
  void setVisualMivoraExcludedSites(std::vector<std::string> value);
  bool permissionSetupCompleted() const;
  void setPermissionSetupCompleted(bool value);

  // On-device model and local model.
  bool appleIntelligenceEnabled() const;
  void setAppleIntelligenceEnabled(bool value);
  bool vizaAssistanceEnabled() const;
  void setVizaAssistanceEnabled(bool value);
  bool ruvAssistanceEnabled() const { return vizaAssistanceEnabled(); }
  void setRuvAssistanceEnabled(bool value) { setVizaAssistanceEnabled(value); }
  double vizaIdleUnloadInterval() const;  // seconds
  void setVizaIdleUnloadInterval(double value);
  std::int64_t vizaMaxCandidates() const;
  void setVizaMaxCandidates(std::int64_t value);
  bool vizaPreferredModelIsStandard() const;
  void setVizaPreferredModelIsStandard(bool value);
  bool localOnlyMode() const;
  void setLocalOnlyMode(bool value);
  double confidenceThreshold() const;
  void setConfidenceThreshold(double value);
  double scoreMarginThreshold() const;
  void setScoreMarginThreshold(double value);

  // Privacy.
  bool neverSendClipboardMetadata() const;
  void setNeverSendClipboardMetadata(bool value);
  bool neverSendWindowTitles() const;
  void setNeverSendWindowTitles(bool value);
  bool cloudNamesOnly() const;
  void setCloudNamesOnly(bool value);

  // Learning and the panel.
  bool learnFromChoices() const;
  void setLearnFromChoices(bool value);
  bool showSuggestions() const;
  void setShowSuggestions(bool value);
  bool previewPaneEnabled() const;
  void setPreviewPaneEnabled(bool value);
  bool learningActive() const { return learnFromChoices(); }
  bool suggestionsActive() const { return showSuggestions(); }

  // Index.
  bool indexingPaused() const;
  void setIndexingPaused(bool value);
  std::vector<std::string> indexExcludedFolders() const;
  void setIndexExcludedFolders(std::vector<std::string> value);
  std::vector<std::string> indexExtraFolders() const;
  void setIndexExtraFolders(std::vector<std::string> value);
  std::vector<std::string> indexSensitivePatterns() const;
  void setIndexSensitivePatterns(std::vector<std::string> value);

  // General.
  std::uint32_t hotkeyKeyCode() const;
  void setHotkeyKeyCode(std::uint32_t value);
  std::uint32_t hotkeyModifiers() const;
  void setHotkeyModifiers(std::uint32_t value);
  std::string hotkeyDisplayName() const;
  void setHotkeyDisplayName(std::string value);
  bool autoPasteClipboard() const;
  void setAutoPasteClipboard(bool value);
  bool launchAtLogin() const;
  void setLaunchAtLogin(bool value);

  // The registered defaults: 35 preferences and the older key "ai_ruv_enabled".
  static std::map<std::string, DefaultsValue> registeredDefaults();

  static constexpr std::uint32_t kDefaultHotkeyKeyCode = 49;      // Space
  static constexpr std::uint32_t kDefaultHotkeyModifiers = 2048;  // Option (Alt)
  static constexpr std::string_view kDefaultHotkeyDisplayName = "⌥ Space";
  static constexpr double kDefaultVizaIdleUnloadInterval = 90;
  static constexpr std::int64_t kDefaultVizaMaxCandidates = 24;

 private:
  struct Values;

  template <typename T>
  T read(T Values::*field) const;
  // Stores the value, writes the key, then runs `hook`; observers hear of a real change.
  template <typename T>
  void assign(T Values::*field, T value, std::string_view key, const std::function<void()>& hook = {});
  void notify(std::string_view key, ChangePhase phase) const;
  void queueOnMainLoop(const std::function<void()>& job) const;
  void registerHotkey() const;
  Hooks hooks() const;

  std::shared_ptr<DefaultsStore> store_;
  std::shared_ptr<LoginItemService> loginItem_;
  mutable std::shared_mutex valuesMutex_;
  std::unique_ptr<Values> values_;  // guarded by valuesMutex_
  mutable std::mutex hooksMutex_;
  Hooks hooks_;  // guarded by hooksMutex_
  mutable std::mutex observersMutex_;
  std::map<ObserverId, std::pair<std::string, Observer>> observers_;  // guarded by observersMutex_
  ObserverId nextObserverId_ = 1;                                    // guarded by observersMutex_
};

}  // namespace mivora
