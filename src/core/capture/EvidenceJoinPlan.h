#pragma once

#include "core/capture/EvidenceQuery.h"
#include "core/model/MivoraQueryPlan.h"

namespace mivora {

// Which records to relate in time: anchors and targets, each chosen by its own query, and how
// a target must lie relative to an anchor. Make one with `normalized`, which turns a negative
// window, or one that is not a number, into 0.
struct EvidenceJoinPlan {
  using Relation = MivoraQueryPlan::TemporalRelation;

  EvidenceQuery anchor;
  EvidenceQuery target;
  Relation relation = Relation::during;
  double beforeWindow = 0;  // seconds a target may end before an anchor starts
  double afterWindow = 0;   // seconds a target may start after an anchor ends

  static EvidenceJoinPlan normalized(EvidenceJoinPlan fields);

  friend bool operator==(const EvidenceJoinPlan&, const EvidenceJoinPlan&) = default;
};

}  // namespace mivora
