#pragma once

#include <filesystem>
#include <memory>

#include "core/capture/EvidenceIndex.h"
#include "core/capture/EvidenceProvider.h"
#include "core/runtime/Clock.h"

namespace mivora {

// Files created, edited or downloaded, recorded into and read back from an evidence store
// under the default index policy. The store is always handed the clock's current time as
// `now`, never the event's date: an earlier date would make the store measure retention from
// the past, and an event dated after the clock is refused rather than stored as future.
class FileSystemEvidenceProvider final : public EvidenceProvider {
 public:
  FileSystemEvidenceProvider(std::shared_ptr<EvidenceIndex> index,
                             std::shared_ptr<const Clock> clock);

  // The store's `fileSystem` records for the query (its sources replaced). Throws the store's
  // `EvidenceIndexError`.
  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override;
  // Records one file event of the kind created, edited or downloaded (any other kind does
  // nothing). Throws the store's `EvidenceIndexError`.
  void record(const std::filesystem::path& path, MivoraActivity::Kind kind, Date date);

 private:
  Date now() const;

  std::shared_ptr<EvidenceIndex> index_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace mivora
