#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/capture/CapturePrivacyLexicon.h"
#include "core/capture/EvidenceIndex.h"
#include "core/capture/LegacyActivityRing.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivityStore.h"

namespace mivora {

// What the user did and saw, as one history: activities are written as evidence records of the
// evidence store, and read back merged with the frames of the activity timeline, newest first.
// Also carries out the one-time reading of the older activity ring file, and copies recorded
// evidence into the timeline once.
//
// Any thread. The history's only state is whether the ring was looked at in this run; it
// holds no lock while the evidence store or the timeline (each serialized on its own) work, so
// they never wait on each other through it.
class ActivityHistory {
 public:
  // The limit of each of the two reads of `search`.
  static constexpr int kSearchLimit = 5000;
  // Running applications kept with an activity, and the characters kept of each.
  static constexpr std::size_t kMaximumRunningApps = 20;
  static constexpr std::size_t kMaximumRunningAppCharacters = 64;
  static constexpr std::size_t kMaximumAppCharacters = 96;
  static constexpr std::size_t kMaximumTitleCharacters = 256;
  static constexpr std::size_t kMaximumDocumentPathCharacters = 768;
  // The application named when a launcher result names none.
  static constexpr std::string_view kLauncherName = "Orvanta";
  // The application named when an evidence record names none.
  static constexpr std::string_view kUnknownApp = "Unknown";

  // Where the program's history keeps its ring file: the data folder's
  // "context-activity.ring".
  static std::filesystem::path defaultRingLocation();

  // A history reading the first `capacity` slots of the ring file at `ring`.
  ActivityHistory(std::filesystem::path ring, std::size_t capacity,
                  std::shared_ptr<EvidenceIndex> evidence, std::shared_ptr<ActivityStore> timeline);
  // A self-contained history: capacity clamped to 1…4096; its own evidence store beside the
  // ring ("<ring without extension>.evidence.sqlite"), 7 days' retention and at most
  // `capacity` rows; its own timeline in memory.
  ActivityHistory(const std::filesystem::path& ring, std::size_t capacity);

  // Stores the activity (bounded) as one evidence record under the default policy; the store
  // skips what its retention or policy refuses. Throws the ring migration's and the store's
  // failures.
  void append(MivoraActivity activity, Date now);
  // Records that a launcher result was acted on (opened, viewed): nothing for a file the
  // policy (the settings') excludes or whose name hides its contents. `app` names the
  // application it happened in; else the result's origin application, its subtitle, or
  // "Orvanta". Throws as `append`.
  void record(const SearchCandidate& candidate, MivoraActivity::Kind kind,
              const std::optional<std::string>& app, const IndexPolicy& policy, Date now);
  // The activities matching the terms within the range, newest first: up to 5000 evidence
  // records (any term as a whole word) and up to 5000 timeline frames (every term), each
  // passing the policy's privacy test. Never fails: a failing store contributes nothing.
  std::vector<MivoraActivity> search(const std::set<std::string>& terms,
                                     const std::optional<DateInterval>& range,
                                     const IndexPolicy& policy, Date now);
  // Copies recorded on-screen and activity evidence into the timeline once per timeline
  // database, after removing the frames of applications the privacy word table prohibits
  // (done on every call). Never fails.
  void importLegacyCaptures(const CapturePrivacyLexicon& lexicon, Date now);
  // The ring migration, then the store's expiry.
  void purgeExpired(Date now);
  // Forgets everything: the evidence, the timeline and the ring file. Stops at a failing
  // evidence deletion; a failing timeline wipe is ignored; a ring file that cannot be removed
  // is reported last.
  void clear();
  // The same three deletions, each attempted whatever became of the others; false when any
  // of them failed.
  bool clearEachPart();
  void clear(EvidenceSource source);
  // The ring migration under the policy, then the store's answer to the query unchanged.
  std::vector<MivoraEvidenceEvent> evidence(const EvidenceQuery& plan, const IndexPolicy& policy,
                                            Date now);

  // The evidence record of an activity from `source`: the activity source gives each kind its
  // own source (opened: mivoraAction, viewed: preview, …); every kind its strength.
  static MivoraEvidenceEvent event(const MivoraActivity& activity, EvidenceSource source);
  // The activity an evidence record tells of.
  static MivoraActivity activity(const MivoraEvidenceEvent& event);
  // The activity a timeline frame tells of: viewed when it holds text, else observed.
  static MivoraActivity activity(const ActivityFrame& frame);
  // The id a record migrated from the ring keeps across attempts.
  static std::string migratedID(const MivoraActivity& activity);

  const std::shared_ptr<EvidenceIndex>& evidenceIndex() const { return evidence_; }
  const std::shared_ptr<ActivityStore>& timeline() const { return timeline_; }

 private:
  // Stores the ring's records as evidence and deletes the file, once per run; a failure is
  // thrown and makes the next operation try again.
  void migrateLegacyIfNeeded(const IndexPolicy& policy, Date now);
  void migrate(const IndexPolicy& policy, Date now);
  std::vector<MivoraActivity> readLegacyRecords() const;

  const std::filesystem::path ring_;
  const std::size_t capacity_;
  const std::shared_ptr<EvidenceIndex> evidence_;
  const std::shared_ptr<ActivityStore> timeline_;
  std::atomic<bool> migrationChecked_{false};
};

}  // namespace mivora
