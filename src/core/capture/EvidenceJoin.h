#pragma once

#include <memory>

#include "core/capture/MivoraEvidenceEvent.h"
#include "core/model/EvidenceExplanation.h"

namespace mivora {

// One anchor–target pair of a join: both records, the time between them in seconds (never
// negative) and why they were paired. A record that joins many others is shared by its joins,
// not copied; joins compare by the records' values.
struct EvidenceJoin {
  std::shared_ptr<const MivoraEvidenceEvent> anchor;
  std::shared_ptr<const MivoraEvidenceEvent> target;
  double distance = 0;
  EvidenceExplanation explanation;

  friend bool operator==(const EvidenceJoin& a, const EvidenceJoin& b) {
    return *a.anchor == *b.anchor && *a.target == *b.target && a.distance == b.distance &&
           a.explanation == b.explanation;
  }
};

}  // namespace mivora
