#include "core/capture/WorkspaceEvidenceProvider.h"

#include "core/files/RecentItemSearch.h"

namespace mivora {

WorkspaceEvidenceProvider::WorkspaceEvidenceProvider(std::string application,
                                                     std::filesystem::path configFolder, Now now,
                                                     std::shared_ptr<FileEnumerator> files)
    : application_(std::move(application)),
      configFolder_(std::move(configFolder)),
      now_(std::move(now)),
      files_(std::move(files)) {}

std::vector<MivoraEvidenceEvent> WorkspaceEvidenceProvider::query(const EvidenceQuery&) {
  std::vector<MivoraEvidenceEvent> records;
  for (const RecentItemSearch::WorkspaceObservation& observation :
       RecentItemSearch::discoverWorkspaceObservations(application_, configFolder_, *files_)) {
    const Date now = now_();
    records.push_back(MivoraEvidenceEvent::normalized({
        .id = "workspace::" + application_ + "::" + observation.path,
        .start = now,
        .end = now,
        .kind = MivoraActivity::Kind::workedOn,
        .resourceType = SearchCandidateType::file,
        .resourceID = observation.path,
        .appName = application_,
        .title = std::filesystem::path(observation.path).filename().string(),
        .documentPath = observation.path,
        .source = EvidenceSource::workspaceState,
        .strength = EvidenceStrength::inferredTimestamp,
        .confidence = 0.5,
        .privacyClass = EvidencePrivacyClass::localContextOnly,
    }));
  }
  return records;
}

}  // namespace mivora
