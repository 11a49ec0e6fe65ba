#pragma once

#include <optional>
#include <string_view>

#include "core/contextual/ContextRankingSignals.h"
#include "core/contextual/EvidenceExplanation.h"
#include "core/contextual/SemanticSimilarity.h"
#include "core/model/EvidenceStrength.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"

// How a contextual result is scored and what its recorded activity says about it. Pure; any
// thread.
namespace mivora::ContextScoring {

// The signals of a candidate for the question's keywords, the anchor interval and the strength
// of the evidence that keeps it.
ContextRankingSignals rankingSignals(const SearchCandidate& candidate, const SearchIntent& intent,
                                     DateInterval range, EvidenceStrength strength,
                                     const SemanticSimilarity& similarity = {});
// The same, with the candidate's "localSearchText" already lower-cased (`text::lowercased`).
ContextRankingSignals rankingSignals(const SearchCandidate& candidate, const SearchIntent& intent,
                                     DateInterval range, EvidenceStrength strength,
                                     const SemanticSimilarity& similarity,
                                     std::string_view loweredLocalText);

// The candidate's last opening, else its modification, else its creation.
std::optional<Date> contextualDate(const SearchCandidate& candidate);

// "Edited at 3:05 PM" and the like: an observed explanation of one recorded activity.
EvidenceExplanation observedExplanation(const MivoraActivity& activity);

// Whether the first candidate's "contextScore" is greater (a missing or unreadable one is 0).
bool byContextScore(const SearchCandidate& first, const SearchCandidate& second);

}  // namespace mivora::ContextScoring
