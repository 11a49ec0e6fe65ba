#include "core/contextual/FileEvidenceStage.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/contextual/ContextCandidates.h"
#include "core/contextual/ContextEvidencePass.h"
#include "core/contextual/ContextMatching.h"
#include "core/contextual/ContextPrivacy.h"
#include "core/contextual/ContextScoring.h"
#include "core/model/FileCategory.h"
#include "core/model/MetadataKey.h"

namespace mivora::FileEvidenceStage {
namespace {

using Candidates = std::vector<SearchCandidate>;
using ContextMatching::merge;

bool asksForFiles(const SearchIntent& intent) {
  return intent.resourceType && intent.resourceType->kind == ResourceType::Kind::file;
}

bool asksForProjects(const SearchIntent& intent) {
  return asksForFiles(intent) && intent.resourceType->fileCategory == FileCategory::project;
}

// A plain question about files: no kind, no keywords, no context words (a meeting question's
// words name its event, which anchored it, and leave the question plain).
bool asksForPlainFiles(const ContextualMivora& plan) {
  return asksForFiles(plan.intent) && !plan.intent.resourceType->fileCategory &&
         plan.intent.keywords.empty() &&
         (plan.contextTerms.empty() || plan.kind == ContextualMivora::Kind::meeting);
}

// The first documents of the observations, distinct and in ascending order.
// Documents the policy hides now (in an excluded folder, by any form of their path, or named
// like a key) are left out, whenever they were recorded.
std::vector<std::string> documentPaths(const std::vector<MivoraActivity>& observations,
                                       const IndexPolicy& policy) {
  std::set<std::string> paths;
  for (const MivoraActivity& observation : observations) {
    if (observation.documentPath && !observation.documentPath->empty() &&
        ContextPrivacy::allowsPath(*observation.documentPath, policy)) {
      paths.insert(*observation.documentPath);
    }
  }
  std::vector<std::string> first(paths.begin(), paths.end());
  if (first.size() > documentLimit) first.resize(documentLimit);
  return first;
}

std::set<std::string> clipboardIds(const std::vector<MivoraActivity>& observations) {
  std::set<std::string> ids;
  for (const MivoraActivity& observation : observations) {
    if (observation.clipboardID) ids.insert(*observation.clipboardID);
  }
  return ids;
}

struct FileCandidates {
  Candidates candidates;
  std::set<std::string> projectDocumentIds;
};

// The file reader's answer in the anchor interval and the observed documents still on disk, each
// later document in front of the earlier ones (with its project folder for project questions).
FileCandidates fileCandidates(const EnrichmentCall& call, const EnrichmentState& state,
                              const ContextStageServices& services) {
  const SearchIntent& intent = call.plan.intent;
  if (!call.options.files || !asksForFiles(intent)) return {call.baseline, {}};
  SearchIntent inInterval = intent;
  inInterval.timeRange = state.anchorInterval;
  FileCandidates found{merge(call.readers.files(inInterval, call.stop), call.baseline), {}};
  for (const std::string& path : documentPaths(state.activityObservations, call.options.policy)) {
    if (asksForProjects(intent)) {
      if (std::optional<SearchCandidate> project = services.contextualProject(path, call.options.policy)) {
        found.projectDocumentIds.insert(project->id());
        found.candidates = merge({std::move(*project)}, std::move(found.candidates));
      }
    }
    std::optional<SearchCandidate> document = services.candidateForPath(path);
    if (!document) continue;
    if (std::optional<std::string> text = services.indexedText(path); text && !text->empty()) {
      document->metadata().insert_or_assign(std::string(MetadataKey::localSearchText),
                                            std::move(*text));
    }
    found.candidates = merge({std::move(*document)}, std::move(found.candidates));
  }
  return found;
}

Candidates observationCandidates(const std::vector<MivoraActivity>& observations) {
  Candidates candidates;
  for (const MivoraActivity& observation : observations) {
    if (auto candidate = ContextualSearch::activityFrameCandidate(observation)) {
      candidates.push_back(std::move(*candidate));
    }
  }
  return candidates;
}

// Up to 20 substantial work segments of the interval, newest end first, for plain file
// questions; none while the activity history is switched off, whose store they come from.
Candidates segmentCandidates(const EnrichmentCall& call, const EnrichmentState& state) {
  if (!call.options.activity || !asksForPlainFiles(call.plan)) return {};
  Candidates candidates;
  for (const ActivitySegment& segment : call.readers.segments({}, state.anchorInterval)) {
    if (candidates.size() == segmentLimit) break;
    if (ContextualSearch::isSubstantialSegment(segment)) {
      candidates.push_back(ContextualSearch::segmentCandidate(segment));
    }
  }
  return candidates;
}

}  // namespace

ContextSearchResult evidence(const EnrichmentCall& call, EnrichmentState& state,
                             const ContextStageServices& services) {
  if (!state.anchorInterval || !state.timingText) {
    return ContextSearchResult{call.baseline, state.notice, {}, {}};
  }
  FileCandidates files = fileCandidates(call, state, services);
  const Candidates toEvaluate =
      merge(observationCandidates(state.activityObservations), std::move(files.candidates));
  std::set<std::string> clipboard = clipboardIds(state.activityObservations);
  // The observations are not read again by this call, so the pass takes them over.
  ContextEvidencePass pass({call.plan, std::move(state.activityObservations),
                            std::move(files.projectDocumentIds), std::move(clipboard),
                            *state.anchorInterval, services.similarity});
  Candidates evaluated;
  for (const SearchCandidate& candidate : toEvaluate) {
    if (auto kept = pass.attach(candidate)) evaluated.push_back(std::move(*kept));
  }
  Candidates segments = segmentCandidates(call, state);
  const bool nothingFound = evaluated.empty() && segments.empty();
  if (nothingFound) state.notice += nothingFoundSuffix;
  std::ranges::stable_sort(evaluated, ContextScoring::byContextScore);
  segments.insert(segments.end(), std::make_move_iterator(evaluated.begin()),
                  std::make_move_iterator(evaluated.end()));
  std::vector<ContextDiagnostic> diagnostics;
  if (nothingFound) diagnostics.push_back(ContextDiagnostic::noEvidence);
  return ContextSearchResult{merge(std::move(segments), call.baseline), state.notice,
                             pass.explanations(), std::move(diagnostics)};
}

}  // namespace mivora::FileEvidenceStage
