#pragma once

#include <cstddef>
#include <string_view>

#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/ContextStageServices.h"
#include "core/contextual/EnrichmentCall.h"
#include "core/contextual/EnrichmentState.h"

// The last stages of every question that is not a web question: the files, observed documents
// and observations that the anchor interval holds are judged, scored and explained, recorded
// work segments are added for plain file questions, and the result is assembled. The
// pipeline's thread.
namespace mivora::FileEvidenceStage {

// How many observed documents are looked up.
inline constexpr std::size_t documentLimit = 20;
// How many work segments a plain file question shows.
inline constexpr std::size_t segmentLimit = 20;

inline constexpr std::string_view nothingFoundSuffix = " \u00b7 no item timestamps matched";

ContextSearchResult evidence(const EnrichmentCall& call, EnrichmentState& state,
                             const ContextStageServices& services);

}  // namespace mivora::FileEvidenceStage
