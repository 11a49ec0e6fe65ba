#include "core/sources/WindowCandidateProvider.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "core/browser/BrowserHistory.h"
#include "core/capture/FocusedWindow.h"
#include "core/model/HiddenFileTitle.h"
#include "core/model/MetadataKey.h"
#include "core/model/SourceMetadataKeys.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "core/sources/TabElement.h"

namespace mivora {
namespace {

using Attribute = AccessibilityElement::Attribute;

SearchCandidate windowCandidate(std::string id, const std::string& title, std::string appName,
                                std::optional<std::string> bundleId, Date seen) {
  SearchCandidate::Fields fields;
  fields.id = std::move(id);
  fields.type = SearchCandidateType::window;
  fields.title = title;
  fields.subtitle = std::move(appName);
  fields.appBundleIdentifier = std::move(bundleId);
  fields.lastOpenedAt = seen;
  fields.windowTitle = title;
  return SearchCandidate(std::move(fields));
}

// The row of a tab element; nothing when the tab has no text.
std::optional<SearchCandidate> tabCandidate(const AccessibilityElement& element,
                                            const DesktopWindow& owner, Date walkTime) {
  using Provider = WindowCandidateProvider;
  const std::vector<std::string> texts = TabElement::texts(element);
  if (texts.empty()) return std::nullopt;
  const std::string key = TabElement::key(element);
  const std::string joined = text::joined(texts, " ");
  SearchCandidate::Fields fields;
  fields.id = std::string(Provider::kTabIdPrefix) + owner.applicationId + "::" + key;
  fields.type = SearchCandidateType::window;
  fields.title = text::graphemePrefix(texts.front(), Provider::kMaxTabTitleCharacters);
  fields.subtitle = owner.applicationName + std::string(Provider::kTabSubtitleSuffix);
  fields.appBundleIdentifier = owner.applicationId;
  fields.lastOpenedAt = walkTime;
  fields.metadata[std::string(MetadataKey::browserTab)] = "true";
  fields.metadata[std::string(MetadataKey::parentWindowTitle)] = owner.title;
  fields.metadata[std::string(MetadataKey::axTabKey)] =
      text::graphemePrefix(key, TabElement::kMaxKeyCharacters);
  fields.metadata[std::string(MetadataKey::localSearchText)] = joined;
  const auto value = element.attribute(Attribute::value);
  if (value && BrowserHistory::safeURL(*value)) {
    fields.metadata[std::string(MetadataKey::tabURL)] = *value;
    fields.sourceUrl = *value;
  }
  fields.windowTitle = text::graphemePrefix(joined, Provider::kMaxTabTextCharacters);
  return SearchCandidate(std::move(fields));
}

// A live window's row: what its application is, and the window's own id when no desktop
// entry describes it (its icon is then the window's).
void describeWindow(SearchCandidate& row, const DesktopWindow& window,
                    const std::map<std::string, std::vector<std::string>>& kindWords) {
  if (const auto kinds = kindWords.find(window.applicationId);
      kinds != kindWords.end() && !kinds->second.empty()) {
    row.metadata()[std::string(MetadataKey::description)] = text::joined(kinds->second, ", ");
  }
  if (!window.hasDesktopEntry) {
    row.metadata()[std::string(MetadataKey::desktopWindowId)] = std::to_string(window.id);
  }
}

}  // namespace

WindowCandidateProvider::WindowCandidateProvider(Services services)
    : services_(std::move(services)) {}

WindowCandidateProvider::CandidateList WindowCandidateProvider::fetchCandidates(
    const SearchIntent&) {
  std::unique_lock lock(mutex_);
  if (cached_ && services_.clock->now() - cached_->first < kCacheLifetime) return cached_->second;
  if (inFlight_.valid()) {
    const auto running = inFlight_;
    lock.unlock();
    return running.get();
  }
  std::promise<CandidateList> walk;
  inFlight_ = walk.get_future().share();
  lock.unlock();

  CandidateList result;
  try {
    result = std::make_shared<const std::vector<SearchCandidate>>(enumerateWindows());
  } catch (...) {
    FailureReport::shared().note("window source",
                                 "listing the windows threw " + currentFailureCause());
    result = std::make_shared<const std::vector<SearchCandidate>>();
  }
  lock.lock();
  cached_.emplace(services_.clock->now(), result);
  inFlight_ = {};
  lock.unlock();
  walk.set_value(result);
  return result;
}

std::vector<SearchCandidate> WindowCandidateProvider::enumerateWindows() const {
  if (!services_.trusted()) return storedWindows();
  const Date walkTime = services_.clock->now();
  const IndexPolicy policy = services_.policy();
  const auto tree = services_.accessibility();
  std::vector<SearchCandidate> candidates;
  std::vector<MivoraDataStore::ObservedWindow> observations;
  const auto kindWords = services_.kindWords
                             ? services_.kindWords()
                             : std::map<std::string, std::vector<std::string>>{};
  for (const DesktopWindow& window : services_.windows()) {
    if (window.title.empty()) continue;
    candidates.push_back(windowCandidate(
        std::string(kWindowIdPrefix) +
            WindowObservation::makeId(window.applicationName, window.applicationId, window.title),
        window.title, window.applicationName, window.applicationId, walkTime));
    describeWindow(candidates.back(), window, kindWords);
    if (!titleNamesHiddenFile(policy, window.title) && !showsWithheldDocument(policy, window)) {
      observations.push_back({window.applicationName, window.applicationId, window.title});
    }
    const auto element = tree ? tree->windowElement(window) : nullptr;
    if (!element) continue;
    auto tabs = tabCandidates(element, window, walkTime);
    candidates.insert(candidates.end(), std::make_move_iterator(tabs.begin()),
                      std::make_move_iterator(tabs.end()));
  }
  if (!observations.empty()) services_.recordObservations(std::move(observations));
  return candidates;
}

std::vector<SearchCandidate> WindowCandidateProvider::storedWindows() const {
  std::vector<SearchCandidate> candidates;
  for (const WindowObservation& observation : services_.storedObservations()) {
    candidates.push_back(windowCandidate(std::string(kWindowIdPrefix) + observation.id,
                                         observation.windowTitle, observation.appName,
                                         observation.bundleId, observation.lastObservedAt));
  }
  return candidates;
}

std::vector<SearchCandidate> WindowCandidateProvider::tabCandidates(
    const std::shared_ptr<AccessibilityElement>& window, const DesktopWindow& owner,
    Date walkTime) const {
  std::vector<SearchCandidate> tabs;
  std::vector<std::pair<std::shared_ptr<AccessibilityElement>, int>> stack{{window, 0}};
  int visits = 0;
  while (!stack.empty()) {
    if (visits >= kMaxVisits || tabs.size() >= kMaxTabs) break;
    auto [element, depth] = std::move(stack.back());
    stack.pop_back();
    ++visits;
    if (depth > kMaxDepth) continue;
    if (TabElement::holdsPageContent(element->attribute(Attribute::role).value_or(""))) continue;

    if (TabElement::isTab(*element)) {
      if (auto tab = tabCandidate(*element, owner, walkTime)) tabs.push_back(std::move(*tab));
    }
    auto children = element->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.emplace_back(std::move(*child), depth + 1);
    }
  }
  return tabs;
}

bool WindowCandidateProvider::showsWithheldDocument(const IndexPolicy& policy,
                                                    const DesktopWindow& window) const {
  // Names alone are told by the title; only an excluded folder needs the window's document.
  if (policy.excludedFolders.empty()) return false;
  return FocusedWindow::read({.processId = window.processId, .title = window.title}, policy,
                             *services_.documents)
      .withheld;
}

}  // namespace mivora
