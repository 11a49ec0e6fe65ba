#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"
#include "core/model/MivoraActivity.h"

// The observed-activity anchor: the latest burst of recorded observations (the recorder samples
// every 10 s) anchors a question that nothing anchored yet; a question without context words
// that names a period is anchored by the period. The pipeline's thread.
namespace mivora::ObservedActivityStage {

// Observations further apart than this belong to different bursts.
inline constexpr std::chrono::seconds burstGap{1800};
// The last observation stands for the sampling period after it.
inline constexpr std::chrono::seconds spanTail{10};

inline constexpr std::string_view observedNotice =
    "Matched recorded app/document context \u00b7 sampled every 10 seconds";

// `observations` is the answer already kept as the state's activity observations; they are put
// newest first (stably) before the burst is looked for, so a reader that answers out of order
// can never make a burst end before it starts.
void observedActivity(const EnrichmentCall& call, EnrichmentState& state,
                      const std::vector<MivoraActivity>& observations);

}  // namespace mivora::ObservedActivityStage
