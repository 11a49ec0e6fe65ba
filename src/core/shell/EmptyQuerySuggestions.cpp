#include "core/shell/EmptyQuerySuggestions.h"

#include <unordered_map>
#include <unordered_set>

#include "core/files/FileCandidateProvider.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MetadataKey.h"
#include "core/model/MivoraDataStore.h"
#include "core/ranking/SuggestionEngine.h"

namespace mivora {

// Shared with a refresh in flight; touched on the main thread only.
struct EmptyQuerySuggestions::State {
  EmptyQuerySuggestions::Environment environment;
  EmptyQuerySuggestions::Host host;
  std::vector<SearchCandidate> lastSuggestions;
  std::uint64_t currentBuild = 0;  // a refresh publishes only while it is the current one
};

namespace {

constexpr std::string_view kFileType = "file";
constexpr std::string_view kApplicationType = "application";

void markSuggestion(SearchCandidate& candidate, std::string_view section, std::string_view why) {
  candidate.metadata()[std::string(MetadataKey::section)] = section;
  candidate.metadata()[std::string(MetadataKey::why)] = why;
  candidate.setLocalScore(0);
}

std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  ids.reserve(candidates.size());
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

void addRecentFiles(const EmptyQuerySuggestions::Sources& sources,
                    const std::vector<UsageRecord>& usage, const IndexPolicy& policy, Date now,
                    std::set<std::string>& seen, std::vector<SearchCandidate>& result) {
  for (const UsageRecord& record : SuggestionEngine::recent(
           usage, kFileType, EmptyQuerySuggestions::kRecentRecordsRead)) {
    if (result.size() >= EmptyQuerySuggestions::kRecentRows) break;
    if (!record.candidateID.starts_with('/')) continue;
    if (policy.excludesAnyFormOf(record.candidateID)) continue;
    std::optional<SearchCandidate> file = sources.fileAtPath(record.candidateID);
    if (!file) continue;
    file->metadata()[std::string(MetadataKey::openedPhrase)] =
        SuggestionEngine::openedPhrase(record.lastOpenedAt, now);
    if (!seen.insert(file->id()).second) continue;
    markSuggestion(*file, EmptyQuerySuggestions::kRecentSection, ReasonTag::recentOpen);
    result.push_back(std::move(*file));
  }
}

void addFrequentApps(const EmptyQuerySuggestions::Sources& sources,
                     const std::vector<UsageRecord>& usage, Date now, std::set<std::string>& seen,
                     std::vector<SearchCandidate>& result) {
  if (!sources.applications) return;
  std::vector<SearchCandidate> apps = sources.applications->applications();
  std::unordered_map<std::string, const SearchCandidate*> byId;
  for (const SearchCandidate& app : apps) byId.emplace(app.id(), &app);  // the first one wins
  int found = 0;
  for (const UsageRecord& record :
       SuggestionEngine::frequent(usage, kApplicationType,
                                  EmptyQuerySuggestions::kFrequentRecordsRead, {}, now)) {
    if (found >= EmptyQuerySuggestions::kFrequentRows) break;
    auto app = byId.find(record.candidateID);
    if (app == byId.end()) continue;  // no longer installed
    ++found;
    if (!seen.insert(app->second->id()).second) continue;
    SearchCandidate suggestion = *app->second;
    markSuggestion(suggestion, EmptyQuerySuggestions::kFrequentAppsSection, ReasonTag::frequent);
    result.push_back(std::move(suggestion));
  }
}

void addNewFiles(const EmptyQuerySuggestions::Sources& sources, std::set<std::string>& seen,
                 std::vector<SearchCandidate>& result) {
  if (!sources.newFiles) return;
  for (SearchCandidate& file : sources.newFiles(EmptyQuerySuggestions::kNewFileRows, seen)) {
    if (!seen.insert(file.id()).second) continue;
    markSuggestion(file, EmptyQuerySuggestions::kNewFilesSection, ReasonTag::newFile);
    result.push_back(std::move(file));
  }
}

}  // namespace

EmptyQuerySuggestions::Sources EmptyQuerySuggestions::live(
    std::shared_ptr<const ApplicationSource> applications, const ShellServices& services,
    std::function<std::optional<SearchCandidate>(std::string_view path)> fileAtPath) {
  Sources sources;
  sources.usage = [store = services.store] { return store()->fetchUsageRecords(); };
  sources.fileAtPath = [fileAtPath = std::move(fileAtPath)](const std::string& path) {
    return fileAtPath(path);
  };
  sources.applications = std::move(applications);
  sources.newFiles = [files = services.files](int limit, const std::set<std::string>& excluding) {
    return files().recentFiles(limit, excluding);
  };
  sources.settings = services.settings;
  return sources;
}

std::vector<SearchCandidate> EmptyQuerySuggestions::build(const Sources& sources, Date now) {
  std::vector<UsageRecord> usage = sources.usage ? sources.usage() : std::vector<UsageRecord>{};
  IndexPolicy policy = IndexPolicy::fromSettings(*sources.settings);
  std::set<std::string> seen;
  std::vector<SearchCandidate> result;
  addRecentFiles(sources, usage, policy, now, seen, result);
  if (sources.settings->applicationsEnabled()) addFrequentApps(sources, usage, now, seen, result);
  if (sources.settings->filesEnabled()) addNewFiles(sources, seen, result);
  return result;
}

EmptyQuerySuggestions::EmptyQuerySuggestions(Environment environment, Host host)
    : state_(std::make_shared<State>(State{std::move(environment), std::move(host), {}, 0})) {}

EmptyQuerySuggestions::~EmptyQuerySuggestions() { ++state_->currentBuild; }

const std::vector<SearchCandidate>& EmptyQuerySuggestions::lastSuggestions() const {
  return state_->lastSuggestions;
}

void EmptyQuerySuggestions::show() {
  const Host& host = state_->host;
  if (!state_->environment.sources.settings->showSuggestions()) {
    if (!host.candidateIds().empty()) host.setCandidates({});
    if (host.statusMessage() != kTypeToSearchStatus) {
      host.setStatusMessage(std::string(kTypeToSearchStatus));
    }
    return;
  }
  if (host.candidateIds() != idsOf(state_->lastSuggestions)) {
    host.setCandidates(state_->lastSuggestions);
  }
  std::string_view wanted =
      state_->lastSuggestions.empty() ? kTypeToSearchStatus : kSuggestedStatus;
  if (host.statusMessage() != wanted) host.setStatusMessage(std::string(wanted));

  std::uint64_t build = ++state_->currentBuild;
  std::uint64_t generation = host.searchGeneration();
  std::shared_ptr<State> state = state_;
  Date now = state->environment.clock->now();
  WorkHolds::Hold settling = host.holdSettling ? host.holdSettling() : nullptr;
  state->environment.runInBackground([state, build, generation, now, settling] {
    std::vector<SearchCandidate> built = EmptyQuerySuggestions::build(state->environment.sources, now);
    state->environment.mainLoop->post([state, build, generation, settling,
                                       built = std::move(built)]() mutable {
      if (state->currentBuild != build) return;
      if (state->host.searchGeneration() != generation) return;
      if (!state->host.queryIsEmpty()) return;
      publish(state, std::move(built));
    });
  });
}

void EmptyQuerySuggestions::publish(const std::shared_ptr<State>& state,
                                    std::vector<SearchCandidate> built) {
  state->lastSuggestions = built;
  const Host& host = state->host;
  if (host.candidateIds() != idsOf(built)) {
    host.setCandidates(std::move(built));
    host.selectFirstRow();
  }
  host.setStatusMessage(std::string(state->lastSuggestions.empty() ? kTypeToSearchStatus
                                                                   : kSuggestedStatus));
}

}  // namespace mivora
