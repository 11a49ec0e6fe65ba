#include "core/sources/ApplicationCandidateProvider.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

SearchCandidate applicationCandidate(std::string key, std::string title,
                                     std::optional<Url> location, bool running,
                                     const std::vector<std::string>& kindWords) {
  SearchCandidate::Fields fields;
  fields.id = std::string(ApplicationCandidateProvider::kIdPrefix) + key;
  fields.type = SearchCandidateType::application;
  fields.title = std::move(title);
  fields.subtitle = std::string(running ? ApplicationCandidateProvider::kRunningSubtitle
                                        : ApplicationCandidateProvider::kInstalledSubtitle);
  fields.path = std::move(location);
  fields.appBundleIdentifier = std::move(key);
  fields.metadata[std::string(ApplicationCandidateProvider::kRunningMetadataKey)] =
      running ? "true" : "false";
  // What the program is ("Text Editor", "shell", "Edit text files") matches below its name.
  if (!kindWords.empty()) {
    fields.metadata[std::string(MetadataKey::description)] = text::joined(kindWords, ", ");
  }
  return SearchCandidate(std::move(fields));
}

std::vector<std::string> kindWordsOf(const InstalledApplication& application) {
  std::vector<std::string> words;
  if (application.genericName) words.push_back(*application.genericName);
  words.insert(words.end(), application.keywords.begin(), application.keywords.end());
  if (application.comment) words.push_back(*application.comment);
  return words;
}

std::optional<Url> locationOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return Url::fromFilePath(path);
}

}  // namespace

ApplicationCandidateProvider::ApplicationCandidateProvider(Services services)
    : services_(std::move(services)) {}

std::vector<SearchCandidate> ApplicationCandidateProvider::fetchCandidates(const SearchIntent&) {
  std::vector<SearchCandidate> candidates = runningCandidates();
  const std::size_t runningCount = candidates.size();
  const auto isRunning = [&candidates, runningCount](const std::string& key) {
    return std::ranges::any_of(candidates.begin(), candidates.begin() + runningCount,
                               [&key](const SearchCandidate& running) {
                                 return running.appBundleIdentifier() == key;
                               });
  };
  const CandidateList installed = installedCandidates();
  candidates.reserve(runningCount + installed->size());
  // The scan gave each key once, so only the running applications can repeat one.
  for (const SearchCandidate& candidate : *installed) {
    if (!isRunning(*candidate.appBundleIdentifier())) candidates.push_back(candidate);
  }
  return candidates;
}

void ApplicationCandidateProvider::warmCache() { startSemanticWarmUp(*installedCandidates()); }

ApplicationCandidateProvider::CandidateList ApplicationCandidateProvider::installedCandidates() {
  std::lock_guard lock(mutex_);
  const Date now = services_.clock->now();
  if (lastScanTime_ && now - *lastScanTime_ < kInstalledListLifetime && cachedInstalledApps_ &&
      !cachedInstalledApps_->empty()) {
    return cachedInstalledApps_;
  }
  cachedInstalledApps_ = std::make_shared<const std::vector<SearchCandidate>>(scanCatalogue());
  lastScanTime_ = services_.clock->now();
  return cachedInstalledApps_;
}

std::vector<SearchCandidate> ApplicationCandidateProvider::scanCatalogue() const {
  std::vector<SearchCandidate> installed;
  if (!services_.catalogue) return installed;
  std::set<std::string, std::less<>> keys;
  for (const AppEntry& entry : services_.catalogue->apps()) {
    if (!entry.path || entry.path->empty()) continue;
    std::string key = entry.bundleID && !entry.bundleID->empty()
                          ? *entry.bundleID
                          : std::string(kNameKeyPrefix) + entry.name;
    if (!keys.insert(key).second) continue;  // the first entry of a key wins
    installed.push_back(
        applicationCandidate(std::move(key), entry.name, locationOf(*entry.path), false,
                             entry.kindWords));
  }
  return installed;
}

std::vector<SearchCandidate> ApplicationCandidateProvider::runningCandidates() const {
  std::vector<SearchCandidate> running;
  if (!services_.runningApplications) return running;
  for (const InstalledApplication& application : services_.runningApplications()) {
    const std::string& name =
        application.localizedName && !application.localizedName->empty()
            ? *application.localizedName
            : application.name;
    // Without a desktop-file id it could be neither told apart nor started again.
    if (application.id.empty() || name.empty()) continue;
    running.push_back(
        applicationCandidate(application.id, name, locationOf(application.path.string()), true,
                             kindWordsOf(application)));
  }
  return running;
}

void ApplicationCandidateProvider::startSemanticWarmUp(
    const std::vector<SearchCandidate>& installed) const {
  if (!services_.onDeviceModelEnabled || !services_.onDeviceModelEnabled()) return;
  std::shared_ptr<AppleSemanticMatcher> matcher =
      services_.semanticMatcher ? services_.semanticMatcher() : nullptr;
  if (!matcher || !matcher->hasSentenceEmbedding() || !services_.runDetached) return;
  std::vector<std::string> targets;
  targets.reserve(installed.size() * 3);
  for (const SearchCandidate& candidate : installed) {
    targets.push_back(candidate.title());
    targets.push_back(std::string(kInstalledSubtitle) + " " + candidate.title());
    targets.push_back(std::string(kRunningSubtitle) + " " + candidate.title());
  }
  services_.runDetached(
      [matcher = std::move(matcher), targets = std::move(targets)] { matcher->prewarm(targets); });
}

}  // namespace mivora
