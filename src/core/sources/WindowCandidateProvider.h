#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/WindowObservation.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"
#include "platform/AccessibilityTree.h"
#include "platform/WindowDocuments.h"
#include "platform/WindowManager.h"

namespace mivora {

// The open windows and the tabs inside them as search results ("win::" and "tab::" rows),
// the most recently raised window first. Like the application source it neither filters nor
// scores: everything has a local score of 0. A window row carries what its application is
// (metadata "description"); one of a program no desktop entry describes also its window id
// (metadata "desktopWindowId"), so that the row can show the window's own icon.
//
// With window control granted, a walk lists the desktop's windows and looks for tabs in each
// window's accessibility tree (never inside scroll or web areas; at most 700 elements, 100
// tabs and 14 levels per window). Every titled window is also remembered as an observation,
// unless its title names a file whose content the index policy hides; without the grant the
// remembered windows answer instead, newest first, without tabs.
//
// A walk is reused for `kCacheLifetime` after it ends; callers arriving while one runs share
// it. Any thread.
class WindowCandidateProvider {
 public:
  static constexpr std::chrono::seconds kCacheLifetime{3};
  static constexpr int kMaxVisits = 700;
  static constexpr std::size_t kMaxTabs = 100;
  static constexpr int kMaxDepth = 14;
  static constexpr std::size_t kMaxTabTitleCharacters = 256;
  static constexpr std::size_t kMaxTabTextCharacters = 1024;
  static constexpr std::string_view kWindowIdPrefix = "win::";
  static constexpr std::string_view kTabIdPrefix = "tab::";
  static constexpr std::string_view kTabSubtitleSuffix = " · Tab";

  using CandidateList = std::shared_ptr<const std::vector<SearchCandidate>>;

  // What the provider reads and writes.
  struct Services {
    std::function<std::vector<DesktopWindow>()> windows;
    std::function<std::shared_ptr<AccessibilityTree>()> accessibility;
    // Whether other applications' windows may be read (window control).
    std::function<bool()> trusted;
    std::function<std::vector<WindowObservation>()> storedObservations;
    // Keeps the observations; may return before they are kept.
    std::function<void(std::vector<MivoraDataStore::ObservedWindow>)> recordObservations;
    std::function<IndexPolicy()> policy;
    std::shared_ptr<const Clock> clock;
    // What each installed application is, by desktop-file id (its generic name, keywords and
    // comment), so that "the terminal window" finds an XTerm; may be empty.
    std::function<std::map<std::string, std::vector<std::string>>()> kindWords;
    // The documents the desktop remembers each process opening, which tell what a window shows.
    std::shared_ptr<const WindowDocuments> documents;
  };

  // The program's services are built in its composition root (`LiveServices::windowServices`).
  explicit WindowCandidateProvider(Services services);

  // The windows and tabs from the cache, the running walk or a new walk. The intent makes no
  // difference.
  CandidateList fetchCandidates(const SearchIntent& intent);

 private:
  std::vector<SearchCandidate> enumerateWindows() const;
  std::vector<SearchCandidate> storedWindows() const;
  // The tab rows found in one window's tree.
  std::vector<SearchCandidate> tabCandidates(const std::shared_ptr<AccessibilityElement>& window,
                                             const DesktopWindow& owner, Date walkTime) const;
  // Whether the window shows a document of a folder the policy excludes: such a window is
  // listed while open, never remembered.
  bool showsWithheldDocument(const IndexPolicy& policy, const DesktopWindow& window) const;

  Services services_;
  std::mutex mutex_;
  std::optional<std::pair<Date, CandidateList>> cached_;  // guarded by mutex_
  std::shared_future<CandidateList> inFlight_;            // guarded by mutex_; valid while a walk runs
};

}  // namespace mivora
