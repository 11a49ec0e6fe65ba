#include "core/files/RecentItemSearch.h"

#include <set>

#include "core/files/ContextualProject.h"
#include "core/files/FileCandidates.h"
#include "core/files/RecentActivitySource.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"
#include "platform/Paths.h"

namespace mivora::RecentItemSearch {
namespace {

constexpr std::string_view kApplicationSeparator = " in ";

// An item that could answer the request, with where it came from.
struct Found {
  SearchCandidate candidate;
  std::string application;
  std::string_view evidence;
  Date date;
};

// The lower-case words of the application's name, cut at everything but letters and numbers.
// The name is not composed first, so a combining mark written apart cuts like punctuation.
std::set<std::string> nameWords(const std::optional<std::string>& application) {
  const std::vector<std::string> words =
      text::words(application.value_or(""), text::WordCase::lowered, {.composed = false});
  return {words.begin(), words.end()};
}

// The candidate standing for a recent path: the path itself, or the project folder holding it
// when projects were asked for; nothing for an excluded or vanished path.
std::optional<SearchCandidate> candidateFor(const std::string& path, const RecentItemQuery& query,
                                            const IndexPolicy& policy, const Sources& sources) {
  if (!path.starts_with('/') || policy.excludesAnyFormOf(path)) return std::nullopt;
  const FileCandidates::DiskReaders readers{.files = sources.files,
                                            .provenance = sources.provenance};
  if (query.category == FileCategory::project) {
    return ContextualProject::contextualProject(path, policy, readers);
  }
  return FileCandidates::candidateForPath(path, readers);
}

void addActivities(const RecentItemQuery& query, const IndexPolicy& policy, Date now,
                   const Sources& sources, std::vector<Found>& found) {
  const std::vector<RecentActivitySource::Activity> activities =
      sources.activities.search(nameWords(query.application), std::nullopt, policy, now);
  for (std::size_t index = 0; index < activities.size() && index < kMaxActivities; ++index) {
    const RecentActivitySource::Activity& activity = activities[index];
    if (!activity.documentPath) continue;
    if (auto candidate = candidateFor(*activity.documentPath, query, policy, sources)) {
      found.push_back({std::move(*candidate), activity.app, kActivityEvidence, activity.date});
    }
  }
}

void addWorkspaces(const RecentItemQuery& query, const IndexPolicy& policy, const Sources& sources,
                   std::vector<Found>& found) {
  const std::vector<WorkspaceObservation> workspaces =
      discoverWorkspaceObservations(query.application, paths::xdgConfigHome(), sources.files);
  for (std::size_t index = 0; index < workspaces.size() && index < kMaxWorkspaces; ++index) {
    const WorkspaceObservation& workspace = workspaces[index];
    if (auto candidate = candidateFor(workspace.path, query, policy, sources)) {
      found.push_back(
          {std::move(*candidate), workspace.application, kWorkspaceEvidence, workspace.date});
    }
  }
}

}  // namespace

std::vector<SearchCandidate> search(const RecentItemQuery& query, const IndexPolicy& policy,
                                    Date now, const Sources& sources) {
  std::vector<Found> found;
  addActivities(query, policy, now, sources, found);
  addWorkspaces(query, policy, sources, found);
  if (found.empty()) return {};

  // Only a strictly later date replaces the pick, so activities win ties with workspaces.
  const Found* newest = &found.front();
  for (const Found& item : found) {
    if (item.date > newest->date) newest = &item;
  }
  SearchCandidate answer = newest->candidate;
  answer.metadata()[std::string(MetadataKey::contextEvidence)] =
      std::string(newest->evidence) + std::string(kApplicationSeparator) + newest->application;
  answer.metadata()[std::string(MetadataKey::localContextOnly)] = "true";
  return {std::move(answer)};
}

}  // namespace mivora::RecentItemSearch
