#include "core/capture/EvidenceJoinPlan.h"

#include <cmath>

namespace mivora {
namespace {

double window(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

}  // namespace

EvidenceJoinPlan EvidenceJoinPlan::normalized(EvidenceJoinPlan fields) {
  fields.beforeWindow = window(fields.beforeWindow);
  fields.afterWindow = window(fields.afterWindow);
  return fields;
}

}  // namespace mivora
