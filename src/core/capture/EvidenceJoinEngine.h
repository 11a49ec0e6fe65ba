#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/capture/EvidenceJoin.h"
#include "core/capture/EvidenceJoinPlan.h"
#include "core/capture/EvidenceProvider.h"

namespace mivora {

// Relates two sets of evidence records in time. Both queries are put to every provider at
// once; a provider that fails counts as one that found nothing, and of records with the same
// id the first to arrive is kept. Holds no state between calls.
class EvidenceJoinEngine {
 public:
  explicit EvidenceJoinEngine(std::vector<std::shared_ptr<EvidenceProvider>> providers);

  // Every pair of an anchor and a different target that the relation accepts, verified joins
  // first, then the smaller distance, then the later target start; otherwise in gathering
  // order. Blocking; never fails.
  std::vector<EvidenceJoin> execute(const EvidenceJoinPlan& plan) const;

  // The distance at which the relation joins the target to the anchor, or nothing.
  static std::optional<double> distance(const MivoraEvidenceEvent& anchor,
                                        const MivoraEvidenceEvent& target,
                                        const EvidenceJoinPlan& plan);
  // The pair with its distance and explanation.
  static EvidenceJoin joined(const MivoraEvidenceEvent& anchor, const MivoraEvidenceEvent& target,
                             double distance, EvidenceJoinPlan::Relation relation);

 private:
  std::vector<std::shared_ptr<EvidenceProvider>> providers_;
};

}  // namespace mivora
