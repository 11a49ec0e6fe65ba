#include "core/model/UserSettings.h"

#include "core/model/IndexPolicy.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/MainLoop.h"
#include "platform/CalendarStore.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

namespace Key {
constexpr std::string_view filesEnabled = "sources_files_enabled";
constexpr std::string_view applicationsEnabled = "sources_apps_enabled";
constexpr std::string_view windowsEnabled = "sources_windows_enabled";
constexpr std::string_view mailEnabled = "sources_mail_enabled";
constexpr std::string_view clipboardEnabled = "sources_clipboard_enabled";
constexpr std::string_view browserTabsEnabled = "sources_browser_tabs_enabled";
constexpr std::string_view calendarContextEnabled = "context_calendar_enabled";
constexpr std::string_view calendarFolders = CalendarStore::kFoldersSettingKey;
constexpr std::string_view browserHistoryEnabled = "context_browser_enabled";
constexpr std::string_view activityContextEnabled = "context_activity_enabled";
constexpr std::string_view visualMivoraEnabled = "context_visual_enabled";
constexpr std::string_view visualMivoraExcludedBundleIDs = "context_visual_excluded_apps";
constexpr std::string_view visualMivoraExcludedSites = "context_visual_excluded_sites";
constexpr std::string_view permissionSetupCompleted = "onboarding_permissions_completed";
constexpr std::string_view appleIntelligenceEnabled = "ai_apple_intelligence_enabled";
constexpr std::string_view vizaAssistanceEnabled = "ai_viza_enabled";
constexpr std::string_view legacyRuvAssistanceEnabled = "ai_ruv_enabled";
constexpr std::string_view vizaIdleUnloadInterval = "viza_idle_unload_interval";
constexpr std::string_view vizaMaxCandidates = "viza_max_candidates";
constexpr std::string_view vizaPreferredModelIsStandard = "viza_preferred_model_standard";
constexpr std::string_view localOnlyMode = "ai_local_only";
constexpr std::string_view confidenceThreshold = "ai_confidence_threshold";
constexpr std::string_view scoreMarginThreshold = "ai_margin_threshold";
constexpr std::string_view neverSendClipboardMetadata = "privacy_never_send_clipboard";
constexpr std::string_view neverSendWindowTitles = "privacy_never_send_windows";
constexpr std::string_view cloudNamesOnly = "privacy_cloud_names_only";
constexpr std::string_view learnFromChoices = "learn_from_choices";
constexpr std::string_view showSuggestions = "ui_show_suggestions";
constexpr std::string_view previewPaneEnabled = "ui_preview_pane";
constexpr std::string_view indexingPaused = "index_paused";
constexpr std::string_view indexExcludedFolders = "index_excluded_folders";
constexpr std::string_view indexExtraFolders = "index_extra_folders";
constexpr std::string_view indexSensitivePatterns = "index_sensitive_patterns";
constexpr std::string_view hotkeyKeyCode = "general_hotkey_keycode";
constexpr std::string_view hotkeyModifiers = "general_hotkey_modifiers";
constexpr std::string_view hotkeyDisplayName = "general_hotkey_display_name";
constexpr std::string_view autoPasteClipboard = "general_auto_paste_clipboard";
constexpr std::string_view launchAtLogin = "general_launch_at_login";
}  // namespace Key

constexpr double kDefaultConfidenceThreshold = 0.8;
constexpr double kDefaultScoreMarginThreshold = 0.2;

std::mutex sharedMutex;
std::shared_ptr<UserSettings>& sharedInstance() {  // guarded by sharedMutex
  static std::shared_ptr<UserSettings> instance;
  return instance;
}

}  // namespace

struct UserSettings::Values {
  bool filesEnabled = true;
  bool applicationsEnabled = true;
  bool windowsEnabled = true;
  bool mailEnabled = true;
  bool clipboardEnabled = true;
  bool browserTabsEnabled = true;
  bool calendarContextEnabled = true;
  std::vector<std::string> calendarFolders;
  bool browserHistoryEnabled = true;
  bool activityContextEnabled = true;
  bool visualMivoraEnabled = false;
  std::vector<std::string> visualMivoraExcludedBundleIDs;
  std::vector<std::string> visualMivoraExcludedSites;
  bool permissionSetupCompleted = false;
  bool appleIntelligenceEnabled = true;
  bool vizaAssistanceEnabled = true;
  double vizaIdleUnloadInterval = kDefaultVizaIdleUnloadInterval;
  std::int64_t vizaMaxCandidates = kDefaultVizaMaxCandidates;
  bool vizaPreferredModelIsStandard = false;
  bool localOnlyMode = false;
  double confidenceThreshold = kDefaultConfidenceThreshold;
  double scoreMarginThreshold = kDefaultScoreMarginThreshold;
  bool neverSendClipboardMetadata = true;
  bool neverSendWindowTitles = false;
  bool cloudNamesOnly = false;
  bool learnFromChoices = true;
  bool showSuggestions = true;
  bool previewPaneEnabled = false;
  bool indexingPaused = false;
  std::vector<std::string> indexExcludedFolders;
  std::vector<std::string> indexExtraFolders;
  std::vector<std::string> indexSensitivePatterns;
  std::uint32_t hotkeyKeyCode = kDefaultHotkeyKeyCode;
  std::uint32_t hotkeyModifiers = kDefaultHotkeyModifiers;
  std::string hotkeyDisplayName{kDefaultHotkeyDisplayName};
  bool autoPasteClipboard = true;
  bool launchAtLogin = false;
};

namespace {

// How each preference is read at creation.
class CreationReader {
 public:
  explicit CreationReader(const DefaultsStore& store) : store_(store) {}

  std::optional<DefaultsValue> raw(std::string_view key) const { return store_.value(std::string(key)); }
  bool plainBool(std::string_view key) const { return DefaultsReading::asBool(raw(key)); }
  bool boolOrTrue(std::string_view key) const {
    const auto value = raw(key);
    const bool* stored = value ? std::get_if<bool>(&*value) : nullptr;
    return stored ? *stored : true;
  }
  double plainDouble(std::string_view key) const { return DefaultsReading::asDouble(raw(key)).value_or(0); }
  std::vector<std::string> plainList(std::string_view key) const {
    return DefaultsReading::asStringList(raw(key)).value_or(std::vector<std::string>{});
  }
  // The stored key code or mask; 0, a missing or non-integer value, or one outside the
  // unsigned 32-bit range reads the default.
  std::uint32_t hotkeyNumber(std::string_view key, std::uint32_t fallback) const {
    const auto value = DefaultsReading::asInteger(raw(key));
    if (!value || *value <= 0 || *value > std::numeric_limits<std::uint32_t>::max()) return fallback;
    return static_cast<std::uint32_t>(*value);
  }

 private:
  const DefaultsStore& store_;
};

}  // namespace

std::map<std::string, DefaultsValue> UserSettings::registeredDefaults() {
  const auto list = [](std::vector<std::string> items) { return DefaultsValue(std::move(items)); };
  const auto key = [](std::string_view k) { return std::string(k); };
  return {
      {key(Key::filesEnabled), true},
      {key(Key::applicationsEnabled), true},
      {key(Key::windowsEnabled), true},
      {key(Key::mailEnabled), true},
      {key(Key::clipboardEnabled), true},
      {key(Key::browserTabsEnabled), true},
      {key(Key::calendarContextEnabled), true},
      {key(Key::calendarFolders), list({})},
      {key(Key::browserHistoryEnabled), true},
      {key(Key::activityContextEnabled), true},
      {key(Key::visualMivoraEnabled), false},
      {key(Key::visualMivoraExcludedBundleIDs), list({})},
      {key(Key::visualMivoraExcludedSites), list({})},
      {key(Key::appleIntelligenceEnabled), true},
      {key(Key::vizaAssistanceEnabled), true},
      {key(Key::legacyRuvAssistanceEnabled), true},
      {key(Key::vizaIdleUnloadInterval), kDefaultVizaIdleUnloadInterval},
      {key(Key::vizaMaxCandidates), kDefaultVizaMaxCandidates},
      {key(Key::vizaPreferredModelIsStandard), false},
      {key(Key::localOnlyMode), false},
      {key(Key::confidenceThreshold), kDefaultConfidenceThreshold},
      {key(Key::scoreMarginThreshold), kDefaultScoreMarginThreshold},
      {key(Key::neverSendClipboardMetadata), true},
      {key(Key::neverSendWindowTitles), false},
      {key(Key::cloudNamesOnly), false},
      {key(Key::learnFromChoices), true},
      {key(Key::showSuggestions), true},
      {key(Key::previewPaneEnabled), false},
      {key(Key::indexingPaused), false},
      {key(Key::indexExcludedFolders), list({})},
      {key(Key::indexExtraFolders), list({})},
      {key(Key::indexSensitivePatterns), list(IndexPolicy::defaultSensitivePatterns())},
      {key(Key::hotkeyKeyCode), std::int64_t{kDefaultHotkeyKeyCode}},
      {key(Key::hotkeyModifiers), std::int64_t{kDefaultHotkeyModifiers}},
      {key(Key::hotkeyDisplayName), std::string(kDefaultHotkeyDisplayName)},
      {key(Key::autoPasteClipboard), true},
      {key(Key::launchAtLogin), false},
  };
}

UserSettings::UserSettings(std::shared_ptr<DefaultsStore> store,
                           std::shared_ptr<LoginItemService> loginItem)
    : store_(std::move(store)), loginItem_(std::move(loginItem)), values_(std::make_unique<Values>()) {
  store_->registerDefaults(registeredDefaults());
  const CreationReader read(*store_);
  Values& v = *values_;
  v.filesEnabled = read.plainBool(Key::filesEnabled);
  v.applicationsEnabled = read.plainBool(Key::applicationsEnabled);
  v.windowsEnabled = read.plainBool(Key::windowsEnabled);
  v.mailEnabled = read.plainBool(Key::mailEnabled);
  v.clipboardEnabled = read.plainBool(Key::clipboardEnabled);
  v.browserTabsEnabled = read.boolOrTrue(Key::browserTabsEnabled);
  v.calendarContextEnabled = read.boolOrTrue(Key::calendarContextEnabled);
  v.calendarFolders = read.plainList(Key::calendarFolders);
  v.browserHistoryEnabled = read.boolOrTrue(Key::browserHistoryEnabled);
  v.activityContextEnabled = read.boolOrTrue(Key::activityContextEnabled);
  v.visualMivoraEnabled = read.plainBool(Key::visualMivoraEnabled);
  v.visualMivoraExcludedBundleIDs = read.plainList(Key::visualMivoraExcludedBundleIDs);
  v.visualMivoraExcludedSites = read.plainList(Key::visualMivoraExcludedSites);
  v.permissionSetupCompleted = read.plainBool(Key::permissionSetupCompleted);
  v.appleIntelligenceEnabled = read.plainBool(Key::appleIntelligenceEnabled);
  {
    const auto viza = read.raw(Key::vizaAssistanceEnabled);
    const bool* stored = viza ? std::get_if<bool>(&*viza) : nullptr;
    v.vizaAssistanceEnabled = stored ? *stored : read.plainBool(Key::legacyRuvAssistanceEnabled);
  }
  {
    const double interval = read.plainDouble(Key::vizaIdleUnloadInterval);
    v.vizaIdleUnloadInterval = interval > 0 ? interval : kDefaultVizaIdleUnloadInterval;
    const auto count = DefaultsReading::asInteger(read.raw(Key::vizaMaxCandidates)).value_or(0);
    v.vizaMaxCandidates = count > 0 ? count : kDefaultVizaMaxCandidates;
  }
  v.vizaPreferredModelIsStandard = read.plainBool(Key::vizaPreferredModelIsStandard);
  v.localOnlyMode = read.plainBool(Key::localOnlyMode);
  v.confidenceThreshold = read.plainDouble(Key::confidenceThreshold);
  v.scoreMarginThreshold = read.plainDouble(Key::scoreMarginThreshold);
  v.neverSendClipboardMetadata = read.plainBool(Key::neverSendClipboardMetadata);
  v.neverSendWindowTitles = read.plainBool(Key::neverSendWindowTitles);
  v.cloudNamesOnly = read.plainBool(Key::cloudNamesOnly);
  v.learnFromChoices = read.plainBool(Key::learnFromChoices);
  v.showSuggestions = read.plainBool(Key::showSuggestions);
  v.previewPaneEnabled = read.plainBool(Key::previewPaneEnabled);
  v.indexingPaused = read.plainBool(Key::indexingPaused);
  v.indexExcludedFolders = read.plainList(Key::indexExcludedFolders);
  v.indexExtraFolders = read.plainList(Key::indexExtraFolders);
  v.indexSensitivePatterns = DefaultsReading::asStringList(read.raw(Key::indexSensitivePatterns))
                                 .value_or(IndexPolicy::defaultSensitivePatterns());
  v.hotkeyKeyCode = read.hotkeyNumber(Key::hotkeyKeyCode, kDefaultHotkeyKeyCode);
  v.hotkeyModifiers = read.hotkeyNumber(Key::hotkeyModifiers, kDefaultHotkeyModifiers);
  v.hotkeyDisplayName = DefaultsReading::asString(read.raw(Key::hotkeyDisplayName))
                            .value_or(std::string(kDefaultHotkeyDisplayName));
  v.autoPasteClipboard = read.boolOrTrue(Key::autoPasteClipboard);
  v.launchAtLogin = loginItem_->status() == LoginItemService::Status::enabled;
}

UserSettings::~UserSettings() = default;

std::shared_ptr<UserSettings> UserSettings::shared() {
  std::lock_guard lock(sharedMutex);
  auto& instance = sharedInstance();
  if (!instance) {
    instance = std::make_shared<UserSettings>(platformDefault<DefaultsStore>(),
                                              platformDefault<LoginItemService>());
  }
  return instance;
}

void UserSettings::setShared(std::shared_ptr<UserSettings> settings) {
  std::lock_guard lock(sharedMutex);
  sharedInstance() = std::move(settings);
}

void UserSettings::setHooks(Hooks hooks) {
  std::lock_guard lock(hooksMutex_);
  hooks_ = std::move(hooks);
}

UserSettings::Hooks UserSettings::hooks() const {
  std::lock_guard lock(hooksMutex_);
  return hooks_;
}

UserSettings::ObserverId UserSettings::observe(std::string key, Observer observer) {
  std::lock_guard lock(observersMutex_);
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::make_pair(std::move(key), std::move(observer)));
  return id;
}

void UserSettings::removeObserver(ObserverId id) {
  std::lock_guard lock(observersMutex_);
  observers_.erase(id);
}

void UserSettings::notify(std::string_view key, ChangePhase phase) const {
  std::vector<Observer> listeners;
  {
    std::lock_guard lock(observersMutex_);
    for (const auto& [id, entry] : observers_) {
      if (entry.first == key) listeners.push_back(entry.second);
    }
  }
  for (const auto& listener : listeners) listener(phase);
}

template <typename T>
T UserSettings::read(T Values::*field) const {
  std::shared_lock lock(valuesMutex_);
  return (*values_).*field;
}

namespace {

DefaultsValue storedForm(bool value) { return value; }
DefaultsValue storedForm(double value) { return value; }
DefaultsValue storedForm(std::int64_t value) { return value; }
DefaultsValue storedForm(std::uint32_t value) { return std::int64_t{value}; }
DefaultsValue storedForm(const std::string& value) { return value; }
DefaultsValue storedForm(const std::vector<std::string>& value) { return value; }

}  // namespace

template <typename T>
void UserSettings::assign(T Values::*field, T value, std::string_view key,
                          const std::function<void()>& hook) {
  const bool changed = !(read(field) == value);  // a NaN never equals, so it always changes
  if (changed) notify(key, ChangePhase::willChange);
  DefaultsValue stored = storedForm(value);
  {
    std::unique_lock lock(valuesMutex_);
    (*values_).*field = std::move(value);
  }
  store_->set(std::string(key), stored);
  if (hook) hook();
  if (changed) notify(key, ChangePhase::didChange);
}

void UserSettings::queueOnMainLoop(const std::function<void()>& job) const {
  const Hooks current = hooks();
  if (current.mainLoop && job) current.mainLoop->post(job);
}

void UserSettings::registerHotkey() const {
  const Hooks current = hooks();
  if (current.updateShortcut) current.updateShortcut(hotkeyKeyCode(), hotkeyModifiers());
}

#define MIVORA_SETTING(Type, name, Setter)                                       \
  Type UserSettings::name() const { return read(&Values::name); }                \
  void UserSettings::Setter(Type value) { assign(&Values::name, std::move(value), Key::name); }

MIVORA_SETTING(bool, filesEnabled, setFilesEnabled)
MIVORA_SETTING(bool, applicationsEnabled, setApplicationsEnabled)
MIVORA_SETTING(bool, windowsEnabled, setWindowsEnabled)
MIVORA_SETTING(bool, mailEnabled, setMailEnabled)
MIVORA_SETTING(bool, clipboardEnabled, setClipboardEnabled)
MIVORA_SETTING(bool, browserTabsEnabled, setBrowserTabsEnabled)
MIVORA_SETTING(bool, calendarContextEnabled, setCalendarContextEnabled)
MIVORA_SETTING(std::vector<std::string>, calendarFolders, setCalendarFolders)
MIVORA_SETTING(bool, browserHistoryEnabled, setBrowserHistoryEnabled)
MIVORA_SETTING(std::vector<std::string>, visualMivoraExcludedBundleIDs, setVisualMivoraExcludedBundleIDs)
MIVORA_SETTING(std::vector<std::string>, visualMivoraExcludedSites, setVisualMivoraExcludedSites)
MIVORA_SETTING(bool, permissionSetupCompleted, setPermissionSetupCompleted)
MIVORA_SETTING(bool, appleIntelligenceEnabled, setAppleIntelligenceEnabled)
MIVORA_SETTING(bool, vizaAssistanceEnabled, setVizaAssistanceEnabled)
MIVORA_SETTING(double, vizaIdleUnloadInterval, setVizaIdleUnloadInterval)
MIVORA_SETTING(std::int64_t, vizaMaxCandidates, setVizaMaxCandidates)
MIVORA_SETTING(bool, vizaPreferredModelIsStandard, setVizaPreferredModelIsStandard)
MIVORA_SETTING(bool, localOnlyMode, setLocalOnlyMode)
MIVORA_SETTING(double, confidenceThreshold, setConfidenceThreshold)
MIVORA_SETTING(double, scoreMarginThreshold, setScoreMarginThreshold)
MIVORA_SETTING(bool, neverSendClipboardMetadata, setNeverSendClipboardMetadata)
MIVORA_SETTING(bool, neverSendWindowTitles, setNeverSendWindowTitles)
MIVORA_SETTING(bool, cloudNamesOnly, setCloudNamesOnly)
MIVORA_SETTING(bool, learnFromChoices, setLearnFromChoices)
MIVORA_SETTING(bool, showSuggestions, setShowSuggestions)
MIVORA_SETTING(bool, previewPaneEnabled, setPreviewPaneEnabled)
MIVORA_SETTING(bool, indexingPaused, setIndexingPaused)
MIVORA_SETTING(std::vector<std::string>, indexExcludedFolders, setIndexExcludedFolders)
MIVORA_SETTING(std::vector<std::string>, indexExtraFolders, setIndexExtraFolders)
MIVORA_SETTING(std::vector<std::string>, indexSensitivePatterns, setIndexSensitivePatterns)
MIVORA_SETTING(std::string, hotkeyDisplayName, setHotkeyDisplayName)
MIVORA_SETTING(bool, autoPasteClipboard, setAutoPasteClipboard)

#undef MIVORA_SETTING

bool UserSettings::activityContextEnabled() const { return read(&Values::activityContextEnabled); }
void UserSettings::setActivityContextEnabled(bool value) {
  const Hooks current = hooks();
  assign(&Values::activityContextEnabled, value, Key::activityContextEnabled, [this, current] {
    queueOnMainLoop(current.configureActivityObserver);
    queueOnMainLoop(current.configureVisualCapture);
  });
}

bool UserSettings::visualMivoraEnabled() const { return read(&Values::visualMivoraEnabled); }
void UserSettings::setVisualMivoraEnabled(bool value) {
  const Hooks current = hooks();
  assign(&Values::visualMivoraEnabled, value, Key::visualMivoraEnabled,
         [this, current] { queueOnMainLoop(current.configureVisualCapture); });
}

std::uint32_t UserSettings::hotkeyKeyCode() const { return read(&Values::hotkeyKeyCode); }
void UserSettings::setHotkeyKeyCode(std::uint32_t value) {
  assign(&Values::hotkeyKeyCode, value, Key::hotkeyKeyCode, [this] { registerHotkey(); });
}

std::uint32_t UserSettings::hotkeyModifiers() const { return read(&Values::hotkeyModifiers); }
void UserSettings::setHotkeyModifiers(std::uint32_t value) {
  assign(&Values::hotkeyModifiers, value, Key::hotkeyModifiers, [this] { registerHotkey(); });
}

bool UserSettings::launchAtLogin() const { return read(&Values::launchAtLogin); }

// Only a real change reaches the login item; the key is written last, also after a failure,
// and the property keeps the user's choice either way.
void UserSettings::setLaunchAtLogin(bool value) {
  if (read(&Values::launchAtLogin) == value) return;
  const std::string key(Key::launchAtLogin);
  notify(key, ChangePhase::willChange);
  {
    std::unique_lock lock(valuesMutex_);
    values_->launchAtLogin = value;
  }
  const auto failure = value ? loginItem_->registerItem() : loginItem_->unregisterItem();
  if (failure) {
    FailureReport::shared().note("login item", "updating the registration failed: " + *failure);
  }
  store_->set(key, value);
  notify(key, ChangePhase::didChange);
}

}  // namespace mivora
