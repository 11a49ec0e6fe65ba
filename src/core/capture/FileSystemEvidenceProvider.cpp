#include "core/capture/FileSystemEvidenceProvider.h"

namespace mivora {

FileSystemEvidenceProvider::FileSystemEvidenceProvider(std::shared_ptr<EvidenceIndex> index,
                                                       std::shared_ptr<const Clock> clock)
    : index_(std::move(index)), clock_(std::move(clock)) {}

Date FileSystemEvidenceProvider::now() const {
  return clock_->now();
}

std::vector<MivoraEvidenceEvent> FileSystemEvidenceProvider::query(const EvidenceQuery& plan) {
  EvidenceQuery fileEvents = plan;
  fileEvents.sources = {EvidenceSource::fileSystem};
  return index_->query(fileEvents, IndexPolicy::defaultPolicy(), now());
}

void FileSystemEvidenceProvider::record(const std::filesystem::path& path,
                                        MivoraActivity::Kind kind, Date date) {
  using Kind = MivoraActivity::Kind;
  if (kind != Kind::created && kind != Kind::edited && kind != Kind::downloaded) return;
  MivoraEvidenceEvent event = MivoraEvidenceEvent::normalized({
      .start = date,
      .end = date,
      .kind = kind,
      .resourceType = SearchCandidateType::file,
      .resourceID = path.lexically_normal().string(),
      .title = path.filename().string(),
      .documentPath = path.string(),
      .source = EvidenceSource::fileSystem,
      .strength = EvidenceStrength::fileSystemEvent,
      .confidence = 1,
      .privacyClass = EvidencePrivacyClass::localContextOnly,
  });
  // The key the store gives a fresh random id, made here directly.
  event.id = EvidenceIndex::derivedKey(event);
  index_->record(event, IndexPolicy::defaultPolicy(), now());
}

}  // namespace mivora
