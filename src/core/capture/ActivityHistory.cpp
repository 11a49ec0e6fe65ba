#include "core/capture/ActivityHistory.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>

#include "core/capture/CapturePrivacyLexicon.h"
#include "core/capture/MivoraActivityCoding.h"
#include "core/capture/VisualEvidenceProcessor.h"
#include "core/model/MetadataValue.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "core/runtime/Uuid.h"
#include "core/store/ProjectRoots.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

using Kind = MivoraActivity::Kind;

constexpr const char* kRingFileName = "context-activity.ring";

// The source an activity of this kind comes from when it is recorded as plain activity.
EvidenceSource sourceOf(Kind kind) {
  switch (kind) {
    case Kind::viewed:
      return EvidenceSource::preview;
    case Kind::opened:
      return EvidenceSource::mivoraAction;
    case Kind::edited:
    case Kind::created:
    case Kind::downloaded:
      return EvidenceSource::fileSystem;
    case Kind::copied:
      return EvidenceSource::clipboard;
    case Kind::visited:
      return EvidenceSource::browserHistory;
    case Kind::observed:
    case Kind::workedOn:
      return EvidenceSource::activity;
  }
  return EvidenceSource::activity;
}

EvidenceStrength strengthOf(Kind kind) {
  switch (kind) {
    case Kind::viewed:
      return EvidenceStrength::previewed;
    case Kind::opened:
      return EvidenceStrength::explicitMivoraOpen;
    case Kind::edited:
    case Kind::created:
    case Kind::downloaded:
      return EvidenceStrength::fileSystemEvent;
    case Kind::copied:
      return EvidenceStrength::clipboardCapture;
    case Kind::visited:
      return EvidenceStrength::browserVisit;
    case Kind::observed:
    case Kind::workedOn:
      return EvidenceStrength::foregroundDocument;
  }
  return EvidenceStrength::foregroundDocument;
}

std::optional<std::string> cut(const std::optional<std::string>& value, std::size_t characters) {
  if (!value) return std::nullopt;
  return text::graphemePrefix(*value, characters);
}

MivoraActivity bounded(MivoraActivity activity) {
  activity.app = text::graphemePrefix(activity.app, ActivityHistory::kMaximumAppCharacters);
  if (activity.runningApps.size() > ActivityHistory::kMaximumRunningApps) {
    activity.runningApps.resize(ActivityHistory::kMaximumRunningApps);
  }
  for (std::string& app : activity.runningApps) {
    app = text::graphemePrefix(app, ActivityHistory::kMaximumRunningAppCharacters);
  }
  activity.title = cut(activity.title, ActivityHistory::kMaximumTitleCharacters);
  activity.documentPath =
      cut(activity.documentPath, ActivityHistory::kMaximumDocumentPathCharacters);
  return activity;
}

// The store's privacy test applied to a timeline frame, so a frame recorded before its folder
// was excluded (or a pattern added) is not returned either.
bool frameAllowed(const ActivityFrame& frame, const IndexPolicy& policy) {
  MivoraEvidenceEvent probe;
  probe.documentPath = frame.documentPath;
  probe.title = frame.title;
  return EvidenceIndex::allows(probe, policy);
}

// A date as seconds since 1970, in the shortest digits that read back the same, with ".0"
// when whole.
std::string secondsText(Date date) {
  return MetadataValue::realWithPoint(secondsSince1970(date));
}

}  // namespace

std::filesystem::path ActivityHistory::defaultRingLocation() {
  return paths::dataFolder() / kRingFileName;
}

ActivityHistory::ActivityHistory(std::filesystem::path ring, std::size_t capacity,
                                 std::shared_ptr<EvidenceIndex> evidence,
                                 std::shared_ptr<ActivityStore> timeline)
    : ring_(std::move(ring)),
      capacity_(capacity),
      evidence_(std::move(evidence)),
      timeline_(std::move(timeline)) {}

ActivityHistory::ActivityHistory(const std::filesystem::path& ring, std::size_t capacity)
    : ActivityHistory(ring, std::clamp<std::size_t>(capacity, 1, LegacyActivityRing::kSlotCount),
                      std::make_shared<EvidenceIndex>(
                          std::filesystem::path(ring).replace_extension("evidence.sqlite"),
                          EvidenceIndex::kDefaultRetention, static_cast<std::int64_t>(capacity)),
                      std::make_shared<ActivityStore>(std::nullopt)) {}

MivoraEvidenceEvent ActivityHistory::event(const MivoraActivity& activity, EvidenceSource source) {
  const Kind kind = activity.kind.value_or(Kind::observed);
  return MivoraEvidenceEvent::normalized({
      .id = randomUuid(),
      .start = activity.date,
      .end = activity.date,
      .kind = kind,
      .resourceType = activity.resourceType,
      .resourceID = activity.resourceID,
      .appName = activity.app,
      .title = activity.title,
      .documentPath = activity.documentPath,
      .source = source == EvidenceSource::activity ? sourceOf(kind) : source,
      .strength = strengthOf(kind),
      .confidence = 1.0,
      .privacyClass = EvidencePrivacyClass::localContextOnly,
      .terms = activity.runningApps,
  });
}

MivoraActivity ActivityHistory::activity(const MivoraEvidenceEvent& event) {
  const bool onScreen = event.source == EvidenceSource::visualMivora;
  return {
      .date = event.start,
      .app = event.appName.value_or(std::string(kUnknownApp)),
      .runningApps = onScreen ? std::vector<std::string>{} : event.terms,
      .ocrTerms = onScreen ? event.terms : std::vector<std::string>{},
      .title = event.title,
      .documentPath = event.documentPath,
      .clipboardID =
          event.resourceType == SearchCandidateType::clipboard ? event.resourceID : std::nullopt,
      .kind = event.kind,
      .resourceType = event.resourceType,
      .resourceID = event.resourceID,
  };
}

MivoraActivity ActivityHistory::activity(const ActivityFrame& frame) {
  return {
      .date = frame.time,
      .app = frame.app,
      .ocrTerms = VisualEvidenceProcessor::normalizedTerms({frame.text}),
      .title = frame.title,
      .documentPath = frame.documentPath,
      .kind = frame.text.empty() ? Kind::observed : Kind::viewed,
      .resourceType = SearchCandidateType::window,
      .resourceID = "frame::" + std::to_string(frame.id),
      .url = frame.url,
      .text = frame.text,
  };
}

std::string ActivityHistory::migratedID(const MivoraActivity& activity) {
  const Kind kind = activity.kind.value_or(Kind::observed);
  const std::string resource =
      activity.resourceID.value_or(activity.documentPath.value_or(activity.app));
  return "legacy:" + secondsText(activity.date) + ":" + std::string(toString(kind)) + ":" +
         resource;
}

void ActivityHistory::append(MivoraActivity activity, Date now) {
  migrateLegacyIfNeeded(IndexPolicy::defaultPolicy(), now);
  evidence_->record(event(bounded(std::move(activity)), EvidenceSource::activity),
                    IndexPolicy::defaultPolicy(), now);
}

void ActivityHistory::record(const SearchCandidate& candidate, Kind kind,
                             const std::optional<std::string>& app, const IndexPolicy& policy,
                             Date now) {
  std::optional<std::string> documentPath;
  if (candidate.type() == SearchCandidateType::file && candidate.path()) {
    const std::string path = candidate.path()->filePath();
    if (policy.excludesAnyFormOf(path) ||
        policy.hidesContent(std::filesystem::path(path).filename().string())) {
      return;
    }
    documentPath = path;
  }
  const bool clipboard = candidate.type() == SearchCandidateType::clipboard;
  append(
      {
          .date = now,
          .app = app.value_or(candidate.originApp().value_or(
              candidate.subtitle().value_or(std::string(kLauncherName)))),
          .title = candidate.title(),
          .documentPath = documentPath,
          .clipboardID = clipboard ? std::optional(candidate.id()) : std::nullopt,
          .kind = kind,
          .resourceType = candidate.type(),
          .resourceID = candidate.id(),
      },
      now);
}

std::vector<MivoraActivity> ActivityHistory::search(const std::set<std::string>& terms,
                                                    const std::optional<DateInterval>& range,
                                                    const IndexPolicy& policy, Date now) {
  try {
    migrateLegacyIfNeeded(policy, now);
  } catch (const std::exception& error) {
    // Tried again by the next operation; the search answers from what is stored.
    FailureReport::shared().note("activity history",
                                 "moving the old captures threw " + failureCause(error));
  }
  std::vector<MivoraActivity> evidenceActivities;
  try {
    const EvidenceQuery plan =
        EvidenceQuery::normalized({.range = range, .terms = terms, .limit = kSearchLimit});
    for (const MivoraEvidenceEvent& each : evidence_->query(plan, policy, now)) {
      evidenceActivities.push_back(activity(each));
    }
  } catch (const std::exception& error) {
    // The timeline still answers.
    FailureReport::shared().note("activity history",
                                 "searching the evidence threw " + failureCause(error));
  }
  std::vector<MivoraActivity> frameActivities;
  const std::vector<std::string> words(terms.begin(), terms.end());  // sorted, as a set is
  for (const ActivityFrame& frame : timeline_->frames(range, words, false, {}, kSearchLimit)) {
    if (frameAllowed(frame, policy)) frameActivities.push_back(activity(frame));
  }
  // Both lists come newest first; merging keeps the evidence before frames of the same date,
  // as a stable sort of the two lists one after the other would.
  std::vector<MivoraActivity> found;
  found.reserve(evidenceActivities.size() + frameActivities.size());
  std::ranges::merge(
      std::make_move_iterator(evidenceActivities.begin()),
      std::make_move_iterator(evidenceActivities.end()),
      std::make_move_iterator(frameActivities.begin()),
      std::make_move_iterator(frameActivities.end()), std::back_inserter(found),
      [](const MivoraActivity& a, const MivoraActivity& b) { return a.date > b.date; });
  return found;
}

void ActivityHistory::importLegacyCaptures(const CapturePrivacyLexicon& lexicon, Date now) {
  const std::vector<std::string>& prohibited = lexicon.prohibitedBundleFragments;
  timeline_->removeApps(prohibited);
  std::vector<MivoraEvidenceEvent> events;
  try {
    events = evidence_->query(EvidenceQuery::normalized({.sources = {EvidenceSource::visualMivora,
                                                                     EvidenceSource::activity},
                                                         .limit = EvidenceQuery::kMaximumLimit}),
                              IndexPolicy::defaultPolicy(), now);
  } catch (const std::exception& error) {
    FailureReport::shared().note("activity history",
                                 "reading the old captures threw " + failureCause(error));
    return;
  }
  std::vector<ActivityFrame> frames;
  for (const MivoraEvidenceEvent& each : events) {
    const std::string key =
        text::lowercased(each.appBundleIdentifier.value_or("") + " " + each.appName.value_or(""));
    const bool isProhibited = std::ranges::any_of(prohibited, [&key](const std::string& fragment) {
      return key.find(fragment) != std::string::npos;
    });
    if (isProhibited) continue;
    frames.push_back({
        .time = each.start,
        .app = each.appName.value_or(std::string(kUnknownApp)),
        .bundleID = each.appBundleIdentifier,
        .title = each.title,
        .documentPath = each.documentPath,
        .projectRoot =
            each.documentPath ? ProjectRoots::cachedRootPath(*each.documentPath) : std::nullopt,
        .text = each.source == EvidenceSource::visualMivora ? text::joined(each.terms, " ") : "",
    });
  }
  if (!frames.empty()) timeline_->importLegacy(frames);
}

void ActivityHistory::purgeExpired(Date now) {
  migrateLegacyIfNeeded(IndexPolicy::defaultPolicy(), now);
  evidence_->deleteExpired(now);
}

void ActivityHistory::clear() {
  evidence_->clear();
  timeline_->clear();
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(ring_, error))) {
    std::filesystem::remove(ring_);
  }
}

bool ActivityHistory::clearEachPart() {
  bool cleared = true;
  try {
    evidence_->clear();
  } catch (const std::exception& error) {
    FailureReport::shared().note("activity history",
                                 "clearing the evidence threw " + failureCause(error));
    cleared = false;
  }
  cleared = timeline_->clear() && cleared;
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::symlink_status(ring_, ignored))) {
    std::error_code error;
    std::filesystem::remove(ring_, error);
    cleared = cleared && !error;
  }
  return cleared;
}

void ActivityHistory::clear(EvidenceSource source) { evidence_->clear(source); }

std::vector<MivoraEvidenceEvent> ActivityHistory::evidence(const EvidenceQuery& plan,
                                                           const IndexPolicy& policy, Date now) {
  migrateLegacyIfNeeded(policy, now);
  return evidence_->query(plan, policy, now);
}

void ActivityHistory::migrateLegacyIfNeeded(const IndexPolicy& policy, Date now) {
  // Set before any wait: an operation arriving meanwhile goes on without a second migration.
  if (migrationChecked_.exchange(true)) return;
  try {
    migrate(policy, now);
  } catch (...) {
    migrationChecked_ = false;
    throw;
  }
}

void ActivityHistory::migrate(const IndexPolicy& policy, Date now) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(ring_, error))) return;
  std::vector<MivoraEvidenceEvent> events;
  for (const MivoraActivity& each : readLegacyRecords()) {
    MivoraEvidenceEvent migrated = event(each, EvidenceSource::legacyActivity);
    migrated.id = migratedID(each);
    events.push_back(std::move(migrated));
  }
  evidence_->record(events, policy, now);
  std::filesystem::remove(ring_);
}

std::vector<MivoraActivity> ActivityHistory::readLegacyRecords() const {
  std::vector<MivoraActivity> activities;
  for (const std::string& record : LegacyActivityRing::records(ring_, capacity_)) {
    if (auto decoded = MivoraActivityCoding::decoded(record))
      activities.push_back(std::move(*decoded));
  }
  return activities;
}

}  // namespace mivora
