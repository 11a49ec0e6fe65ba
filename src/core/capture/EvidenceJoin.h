#pragma once

#include "core/capture/MivoraEvidenceEvent.h"
#include "core/model/EvidenceExplanation.h"

namespace mivora {

// One anchor–target pair of a join: both records, the time between them in seconds (never
// negative) and why they were paired.
struct EvidenceJoin {
  MivoraEvidenceEvent anchor;
  MivoraEvidenceEvent target;
  double distance = 0;
  EvidenceExplanation explanation;

  friend bool operator==(const EvidenceJoin&, const EvidenceJoin&) = default;
};

}  // namespace mivora
