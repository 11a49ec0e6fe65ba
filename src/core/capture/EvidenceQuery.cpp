#include "core/capture/EvidenceQuery.h"

#include <algorithm>

namespace mivora {

EvidenceQuery EvidenceQuery::normalized(EvidenceQuery fields) {
  fields.limit = clampedLimit(fields.limit);
  return fields;
}

int EvidenceQuery::clampedLimit(int limit) {
  return std::clamp(limit, kMinimumLimit, kMaximumLimit);
}

}  // namespace mivora
