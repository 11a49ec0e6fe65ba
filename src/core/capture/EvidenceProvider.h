#pragma once

#include <vector>

#include "core/capture/EvidenceQuery.h"
#include "core/capture/MivoraEvidenceEvent.h"

namespace mivora {

// Anything that answers an evidence query: the evidence store and the providers the joins
// gather from. Blocking; callers that need it off their thread run it on the pool. Throws
// when it cannot answer; the joins treat that as no records.
class EvidenceProvider {
 public:
  virtual ~EvidenceProvider() = default;
  // Any thread.
  virtual std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) = 0;
};

}  // namespace mivora
