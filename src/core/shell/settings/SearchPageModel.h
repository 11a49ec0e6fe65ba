#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/ContextHealth.h"
#include "core/model/SystemPermission.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Date.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/LocalAIHealthMonitor.h"

namespace mivora {

class FileCandidateProvider;

// The Search settings page without its widgets: every control reads and writes the shared
// settings at once, asks the file index for the work a change needs and keeps the figures
// and notices the page shows. Main thread; blocking work goes to the background runner and
// its results come back through `toMain`. Made as a shared object, so work finishing after
// the page went away finds nothing to update.
class SearchPageModel : public std::enable_shared_from_this<SearchPageModel> {
 public:
  enum class Section { localAI, sources, context, searchedFolders, excludedFolders, index };

  // A switch bound to one Boolean preference, with the permission whose hint stands below it
  // while it is on.
  struct Switch {
    std::string_view title;
    bool (UserSettings::*get)() const;
    void (UserSettings::*set)(bool);
    Section section;
    std::optional<SystemPermission> hint;
  };

  enum class FolderList { searched, excluded, calendar };
  struct FolderListText {
    std::string_view addTitle;
    std::string_view addIcon;
    std::string_view chooserMessage;
  };

  struct LocalAI {
    bool available = false;  // whether the switch may be used
    bool on = false;
    std::string sentence;
  };
  struct Meaning {
    std::string_view title;
    bool available = false;
    bool on = false;
    std::string_view sentence;  // empty while available
  };

  // Absent until the first count came back.
  struct IndexFigures {
    std::optional<std::int64_t> files;
    std::optional<std::int64_t> bytes;
  };
  struct ContextRow {
    std::string label;
    std::string value;
  };

  using NumberText = std::function<std::string(std::int64_t)>;
  using DateText = std::function<std::string(Date)>;

  struct Services {
    std::shared_ptr<UserSettings> settings;
    FileCandidateProvider* files = nullptr;
    // The local model's health; null while this build has none.
    std::shared_ptr<LocalAIHealthMonitor> localAI;
    BackgroundRunner background;
    std::function<void(std::function<void()>)> toMain;
    std::function<ContextHealthSnapshot()> contextHealth;
    // Main thread: the on-screen text capture's status ("Ready", "Paused · screen locked",
    // "Last capture 14:05", "Unavailable · …", "Off"); empty: "Off".
    std::function<std::string()> visualStatus;
    std::function<bool()> onDeviceModelAvailable;
  };

  static std::shared_ptr<SearchPageModel> make(Services services);
  ~SearchPageModel();

  // Told after every change of what the page shows.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // The page came on screen: counts the index and reads the context sources.
  void appeared();

  UserSettings& settings() const { return *services_.settings; }

  // --- Switches ---
  static std::span<const Switch> sourceSwitches();
  static std::span<const Switch> contextSwitches();
  static const Switch& pauseSwitch();
  bool value(const Switch& control) const;
  // Stores the switch's value; false when it could not be stored (the control then shows the
  // stored value and its section the failure). Turning the pause off rebuilds the index, so
  // what changed during the pause is found.
  bool setSwitch(const Switch& control, bool value);
  // The section whose last change could not be stored, and the footnote saying why.
  struct Failure {
    Section section;
    std::string notice;
  };
  const std::optional<Failure>& failure() const { return failure_; }

  // --- Local AI and the on-device model ---
  LocalAI localAI() const;
  bool setLocalAIEnabled(bool value);
  Meaning meaning() const;

  // --- Folder lists ---
  static FolderListText text(FolderList list);
  std::vector<std::string> folders(FolderList list) const;
  // Adds the chosen folder (nothing when the chooser was cancelled) unless listed already;
  // the index lists rebuild the index either way.
  void addFolder(FolderList list, const std::optional<std::string>& chosen);
  // Removes every entry equal to the path, then rebuilds the index for the index lists.
  void removeFolder(FolderList list, const std::string& path);
  // The path with the home folder written as "~".
  static std::string displayPath(const std::string& path, const std::filesystem::path& home);
  // A calendar folder's row: its path as `displayPath` shows it, and for a relative path, which
  // is not read, that it is not used.
  static std::string calendarFolderText(const std::string& path, const std::filesystem::path& home);

  // --- Comma lists ---
  static std::vector<std::string> listFromText(std::string_view text);
  static std::string textFromList(const std::vector<std::string>& list);
  std::string excludedAppsText() const;
  void setExcludedAppsText(std::string_view text);
  std::string excludedSitesText() const;
  void setExcludedSitesText(std::string_view text);

  // --- Patterns whose contents are never read ---
  std::vector<std::string> patterns() const;
  const std::string& newPattern() const { return newPattern_; }
  void setNewPattern(std::string text) { newPattern_ = std::move(text); }
  // Adds the typed pattern trimmed and lower-cased and rebuilds; a blank or listed one only
  // empties the field. True when added.
  bool addPattern();
  void removePattern(const std::string& pattern);
  void resetPatterns();

  // --- Index ---
  const IndexFigures& figures() const { return figures_; }
  static std::string filesIndexedText(const IndexFigures& figures, const NumberText& number);
  static std::string savedTextText(const IndexFigures& figures);
  void clearSavedText();
  const std::optional<std::string>& clearedNotice() const { return clearedNotice_; }
  static constexpr std::string_view kClearedNotice =
      "Rebuilding… the first search may be a little slower.";

  // --- Context ---
  const std::optional<ContextHealthSnapshot>& contextHealth() const { return contextHealth_; }
  std::string visualStatus() const;
  // Main thread: reads the capture's status again and tells the page when it changed (the
  // page asks every second while it is shown).
  void refreshVisualStatus();
  static std::vector<ContextRow> contextRows(const ContextHealthSnapshot& snapshot,
                                             const NumberText& number, const DateText& date);

  // Starts a rebuild of the index, then counts it again; returns at once.
  void rebuildIndex();
  void refreshIndexStats();

 private:
  explicit SearchPageModel(Services services) : services_(std::move(services)) {}
  // The Local AI sentence follows the health status while the page lives.
  void followLocalAIHealth();

  template <typename T, typename Value>
  bool write(Section section, T (UserSettings::*getter)() const, void (UserSettings::*setter)(T),
             Value&& value);
  using ListGetter = std::vector<std::string> (UserSettings::*)() const;
  using ListSetter = void (UserSettings::*)(std::vector<std::string>);
  static ListGetter listGetter(FolderList list);
  static ListSetter listSetter(FolderList list);
  static Section sectionOf(FolderList list);
  // Runs the work away from the main thread, then `done` on it while the page lives.
  void inBackground(std::function<void()> work, std::function<void()> done);
  void changed() const;

  Services services_;
  std::function<void()> onChange_;
  std::optional<Failure> failure_;
  std::string newPattern_;
  IndexFigures figures_;
  std::optional<std::string> clearedNotice_;
  std::optional<ContextHealthSnapshot> contextHealth_;
  std::string shownVisualStatus_;
  std::optional<LocalAIHealthMonitor::ObserverId> healthObserver_;
};

}  // namespace mivora
