#include "core/contextual/ContextRankingSignals.h"

#include <algorithm>
#include <cmath>

namespace mivora {

double ContextRankingSignals::score() const {
  const double sum = 0.35 * evidence + 0.25 * semanticOrOCR + 0.15 * timeProximity +
                     0.10 * usageAffinity + 0.15 * lexical;
  if (std::isnan(sum)) return 0;
  return std::clamp(sum, 0.0, 1.0);
}

}  // namespace mivora
