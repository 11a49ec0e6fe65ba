#include "core/shell/settings/SearchPageModel.h"

#include <algorithm>
#include <array>

#include "core/files/FileCandidateProvider.h"
#include "core/files/FileSizeText.h"
#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/model/IndexPolicy.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/shell/settings/SettingWrite.h"
#include "platform/EmbeddingProvider.h"
#include "platform/LanguageModelService.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

using Section = SearchPageModel::Section;

const std::array<SearchPageModel::Switch, 6> kSourceSwitches = {{
    {"Files", &UserSettings::filesEnabled, &UserSettings::setFilesEnabled, Section::sources, {}},
    {"Applications", &UserSettings::applicationsEnabled, &UserSettings::setApplicationsEnabled,
     Section::sources, {}},
    {"Clipboard history", &UserSettings::clipboardEnabled, &UserSettings::setClipboardEnabled,
     Section::sources, {}},
    {"Mail", &UserSettings::mailEnabled, &UserSettings::setMailEnabled, Section::sources,
     SystemPermission::fullDiskAccess},
    {"Open windows", &UserSettings::windowsEnabled, &UserSettings::setWindowsEnabled,
     Section::sources, SystemPermission::accessibility},
    {"Browser tabs", &UserSettings::browserTabsEnabled, &UserSettings::setBrowserTabsEnabled,
     Section::sources, {}},
}};

const std::array<SearchPageModel::Switch, 4> kContextSwitches = {{
    {"Calendar context", &UserSettings::calendarContextEnabled,
     &UserSettings::setCalendarContextEnabled, Section::context, SystemPermission::calendar},
    {"Browser history", &UserSettings::browserHistoryEnabled,
     &UserSettings::setBrowserHistoryEnabled, Section::context, {}},
    {"Remember app and document context", &UserSettings::activityContextEnabled,
     &UserSettings::setActivityContextEnabled, Section::context, SystemPermission::accessibility},
    {"Remember visible content", &UserSettings::visualMivoraEnabled,
     &UserSettings::setVisualMivoraEnabled, Section::context, SystemPermission::screenRecording},
}};

const SearchPageModel::Switch kPauseSwitch = {"Pause indexing", &UserSettings::indexingPaused,
                                              &UserSettings::setIndexingPaused, Section::index,
                                              {}};

constexpr std::string_view kNoLocalAI =
    "Local AI isn't part of this version of Orvanta yet, so built-in ranking orders your "
    "results.";
constexpr std::string_view kNoOnDeviceModel =
    "Linux offers no on-device language model or sentence embeddings, so this stays off.";

std::string healthSentence(const LocalAIStatus& status, const UserSettings& settings) {
  using State = LocalAIStatus::State;
  switch (status.state) {
    case State::off:
      return "Local AI is off. Built-in ranking is used.";
    case State::unsupported:
      return std::string(PlatformSupport::unsupportedReason(
                 VizaModelConfiguration::preferred(settings))) +
             " Built-in ranking is used.";
    case State::notInstalled:
      return "Local AI isn't installed yet. Built-in ranking is used.";
    case State::checking:
      return "Checking Local AI…";
    case State::working:
      return "Local AI is working.";
    case State::notWorking:
      return status.reason.empty() ? "Local AI isn't working." : status.reason;
  }
  return {};
}

// Removes every entry equal to the text.
std::vector<std::string> without(std::vector<std::string> list, const std::string& entry) {
  std::erase(list, entry);
  return list;
}

}  // namespace

std::shared_ptr<SearchPageModel> SearchPageModel::make(Services services) {
  std::shared_ptr<SearchPageModel> page(new SearchPageModel(std::move(services)));
  page->followLocalAIHealth();
  return page;
}

SearchPageModel::~SearchPageModel() {
  if (healthObserver_) services_.localAI->stopObserving(*healthObserver_);
}

void SearchPageModel::followLocalAIHealth() {
  if (!services_.localAI) return;
  std::weak_ptr<SearchPageModel> page = weak_from_this();
  healthObserver_ = services_.localAI->observe([page](const LocalAIStatus&) {
    if (const auto alive = page.lock()) alive->changed();
  });
}

void SearchPageModel::appeared() {
  refreshIndexStats();
  if (!services_.contextHealth) return;
  auto snapshot = std::make_shared<ContextHealthSnapshot>();
  inBackground([snapshot, read = services_.contextHealth] { *snapshot = read(); },
               [this, snapshot] { contextHealth_ = *snapshot; });
}

void SearchPageModel::changed() const {
  if (onChange_) onChange_();
}

void SearchPageModel::inBackground(std::function<void()> work, std::function<void()> done) {
  std::weak_ptr<SearchPageModel> page = weak_from_this();
  services_.background([page, work = std::move(work), done = std::move(done),
                        toMain = services_.toMain]() mutable {
    work();
    toMain([page, done = std::move(done)] {
      if (const auto alive = page.lock()) {
        done();
        alive->changed();
      }
    });
  });
}

template <typename T, typename Value>
bool SearchPageModel::write(Section section, T (UserSettings::*getter)() const,
                            void (UserSettings::*setter)(T), Value&& value) {
  UserSettings& stored = settings();
  T previous = (stored.*getter)();
  T next(std::forward<Value>(value));
  auto notice = writeSetting(
      stored, [&] { (stored.*setter)(std::move(next)); },
      [&] { (stored.*setter)(std::move(previous)); });
  if (notice) {
    failure_ = Failure{section, std::move(*notice)};
  } else {
    failure_.reset();
  }
  changed();
  return !failure_;
}

// --- Switches ---

std::span<const SearchPageModel::Switch> SearchPageModel::sourceSwitches() {
  return kSourceSwitches;
}
std::span<const SearchPageModel::Switch> SearchPageModel::contextSwitches() {
  return kContextSwitches;
}
const SearchPageModel::Switch& SearchPageModel::pauseSwitch() { return kPauseSwitch; }

bool SearchPageModel::value(const Switch& control) const { return (settings().*control.get)(); }

bool SearchPageModel::setSwitch(const Switch& control, bool value) {
  const bool wasPaused = settings().indexingPaused();
  if (!write(control.section, control.get, control.set, value)) return false;
  // Changes seen during the pause were dropped; a rebuild finds them.
  if (control.set == kPauseSwitch.set && wasPaused && !value) rebuildIndex();
  return true;
}

// --- Local AI ---

SearchPageModel::LocalAI SearchPageModel::localAI() const {
  if (!services_.localAI) return {.available = false, .on = false, .sentence = std::string(kNoLocalAI)};
  const bool on = settings().vizaAssistanceEnabled();
  return {.available = true, .on = on, .sentence = healthSentence(services_.localAI->status(), *services_.settings)};
}

bool SearchPageModel::setLocalAIEnabled(bool value) {
  if (!services_.localAI) return false;
  const bool changedValue = settings().vizaAssistanceEnabled() != value;
  if (!write(Section::localAI, &UserSettings::vizaAssistanceEnabled,
             &UserSettings::setVizaAssistanceEnabled, value)) {
    return false;
  }
  if (changedValue) services_.localAI->refresh();
  return true;
}

SearchPageModel::Meaning SearchPageModel::meaning() const {
  const bool available = services_.onDeviceModelAvailable && services_.onDeviceModelAvailable();
  return {.title = "Understand meaning (on-device model)",
          .available = available,
          .on = available && settings().appleIntelligenceEnabled(),
          .sentence = available ? std::string_view() : kNoOnDeviceModel};
}

// --- Folder lists ---

SearchPageModel::FolderListText SearchPageModel::text(FolderList list) {
  switch (list) {
    case FolderList::searched:
      return {"Add Folder…", "plus.circle", "Choose a folder to search"};
    case FolderList::excluded:
      return {"Exclude Folder…", "minus.circle", "Choose a folder to leave out of search"};
    case FolderList::calendar:
      return {"Add Folder…", "plus.circle", "Choose a folder of calendar files"};
  }
  return {};
}

SearchPageModel::ListGetter SearchPageModel::listGetter(FolderList list) {
  switch (list) {
    case FolderList::searched:
      return &UserSettings::indexExtraFolders;
    case FolderList::excluded:
      return &UserSettings::indexExcludedFolders;
    case FolderList::calendar:
      break;
  }
  return &UserSettings::calendarFolders;
}

SearchPageModel::ListSetter SearchPageModel::listSetter(FolderList list) {
  switch (list) {
    case FolderList::searched:
      return &UserSettings::setIndexExtraFolders;
    case FolderList::excluded:
      return &UserSettings::setIndexExcludedFolders;
    case FolderList::calendar:
      break;
  }
  return &UserSettings::setCalendarFolders;
}

Section SearchPageModel::sectionOf(FolderList list) {
  switch (list) {
    case FolderList::searched:
      return Section::searchedFolders;
    case FolderList::excluded:
      return Section::excludedFolders;
    case FolderList::calendar:
      break;
  }
  return Section::context;
}

std::vector<std::string> SearchPageModel::folders(FolderList list) const {
  return (settings().*listGetter(list))();
}

void SearchPageModel::addFolder(FolderList list, const std::optional<std::string>& chosen) {
  if (!chosen) return;
  auto entries = folders(list);
  if (std::ranges::find(entries, *chosen) == entries.end()) {
    entries.push_back(*chosen);
    // A folder that is gone later (an unmounted disk) stays listed: nothing checks it here.
    if (!write(sectionOf(list), listGetter(list), listSetter(list), std::move(entries))) return;
  }
  if (list != FolderList::calendar) rebuildIndex();
}

void SearchPageModel::removeFolder(FolderList list, const std::string& path) {
  if (!write(sectionOf(list), listGetter(list), listSetter(list), without(folders(list), path))) {
    return;
  }
  if (list != FolderList::calendar) rebuildIndex();
}

std::string SearchPageModel::displayPath(const std::string& path,
                                         const std::filesystem::path& home) {
  const std::string prefix = home.string();
  if (prefix.empty() || prefix == "/") return path;
  if (path == prefix) return "~";
  if (path.starts_with(prefix) && path.size() > prefix.size() && path[prefix.size()] == '/') {
    return "~" + path.substr(prefix.size());
  }
  return path;
}

std::string SearchPageModel::calendarFolderText(const std::string& path,
                                                const std::filesystem::path& home) {
  const std::string shown = displayPath(path, home);
  if (paths::folderFromSetting(path)) return shown;
  return shown + " \u2014 not used: not a full path (begin it with / or ~/)";
}

// --- Comma lists ---

std::vector<std::string> SearchPageModel::listFromText(std::string_view text) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string piece = text::trimmedWhitespace(text.substr(start, comma - start));
    if (!piece.empty()) list.push_back(std::move(piece));
    start = comma + 1;
  }
  return list;
}

std::string SearchPageModel::textFromList(const std::vector<std::string>& list) {
  return text::joined(list, ", ");
}

std::string SearchPageModel::excludedAppsText() const {
  return textFromList(settings().visualMivoraExcludedBundleIDs());
}

void SearchPageModel::setExcludedAppsText(std::string_view text) {
  write(Section::context, &UserSettings::visualMivoraExcludedBundleIDs,
        &UserSettings::setVisualMivoraExcludedBundleIDs, listFromText(text));
}

std::string SearchPageModel::excludedSitesText() const {
  return textFromList(settings().visualMivoraExcludedSites());
}

void SearchPageModel::setExcludedSitesText(std::string_view text) {
  write(Section::context, &UserSettings::visualMivoraExcludedSites,
        &UserSettings::setVisualMivoraExcludedSites, listFromText(text));
}

// --- Patterns ---

std::vector<std::string> SearchPageModel::patterns() const {
  return settings().indexSensitivePatterns();
}

bool SearchPageModel::addPattern() {
  const std::string pattern = text::lowercased(text::trimmedWhitespace(newPattern_));
  newPattern_.clear();
  auto list = patterns();
  if (pattern.empty() || std::ranges::find(list, pattern) != list.end()) {
    changed();
    return false;
  }
  list.push_back(pattern);
  if (!write(Section::index, &UserSettings::indexSensitivePatterns,
             &UserSettings::setIndexSensitivePatterns, std::move(list))) {
    return false;
  }
  rebuildIndex();
  return true;
}

void SearchPageModel::removePattern(const std::string& pattern) {
  if (write(Section::index, &UserSettings::indexSensitivePatterns,
            &UserSettings::setIndexSensitivePatterns, without(patterns(), pattern))) {
    rebuildIndex();
  }
}

void SearchPageModel::resetPatterns() {
  if (write(Section::index, &UserSettings::indexSensitivePatterns,
            &UserSettings::setIndexSensitivePatterns, IndexPolicy::defaultSensitivePatterns())) {
    rebuildIndex();
  }
}

// --- Index ---

std::string SearchPageModel::filesIndexedText(const IndexFigures& figures,
                                              const NumberText& number) {
  if (!figures.files || *figures.files == 0) return "—";
  return number ? number(*figures.files) : std::to_string(*figures.files);
}

std::string SearchPageModel::savedTextText(const IndexFigures& figures) {
  if (!figures.bytes) return "—";
  if (*figures.bytes <= 0) return "None";
  return fileSizeText(static_cast<std::uint64_t>(*figures.bytes));
}

void SearchPageModel::rebuildIndex() {
  FileCandidateProvider* files = services_.files;
  if (!files) return;
  inBackground([files] { files->rebuild(); }, [this] { refreshIndexStats(); });
}

void SearchPageModel::refreshIndexStats() {
  FileCandidateProvider* files = services_.files;
  if (!files) return;
  auto counted = std::make_shared<IndexFigures>();
  inBackground(
      [files, counted] {
        counted->bytes = files->cacheSizeBytes();
        counted->files = files->indexedEntryCount();
      },
      [this, counted] { figures_ = *counted; });
}

void SearchPageModel::clearSavedText() {
  clearedNotice_ = std::string(kClearedNotice);
  changed();
  FileCandidateProvider* files = services_.files;
  if (!files) return;
  inBackground([files] { files->clearExtractedTextAndRebuild(); },
               [this] { refreshIndexStats(); });
}

// --- Context ---

std::string SearchPageModel::visualStatus() const {
  return services_.visualStatus ? services_.visualStatus() : std::string("Off");
}

void SearchPageModel::refreshVisualStatus() {
  std::string status = visualStatus();
  if (status == shownVisualStatus_) return;
  shownVisualStatus_ = std::move(status);
  changed();
}

std::vector<SearchPageModel::ContextRow> SearchPageModel::contextRows(
    const ContextHealthSnapshot& snapshot, const NumberText& number, const DateText& date) {
  const auto count = [&](std::int64_t value) {
    return number ? number(value) : std::to_string(value);
  };
  const auto availability = [](bool available) {
    return std::string(available ? "Available" : "Unavailable");
  };
  std::vector<ContextRow> rows = {
      {"Stored evidence", count(snapshot.totalEvidenceCount)},
      {"Visual evidence", count(snapshot.visualEvidenceCount)},
      {"Browser history", availability(snapshot.browserAvailable)},
      {"Calendar", availability(snapshot.calendarAvailable)},
  };
  if (snapshot.lastEvidenceEvent && date) {
    rows.push_back({"Last evidence", date(*snapshot.lastEvidenceEvent)});
  }
  return rows;
}

}  // namespace mivora
