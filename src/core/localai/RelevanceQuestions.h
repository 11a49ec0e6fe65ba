#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/localai/RelevanceScores.h"
#include "core/ranking/CandidateFeature.h"

namespace mivora {

// The wire form of one batch of relevance questions: the same yes-or-no question for every
// candidate, keyed "c0", "c1", … by position, and the state the worker scores them in.
// Text that is not valid UTF-8 (file names) is sent with U+FFFD in place of the bad bytes, so
// the request is always valid JSON; valid text goes out unchanged.
namespace relevance_questions {

// "Is `candidates[i]` (name) what the user intends to open or find when typing `query`?"
std::string instructions(std::size_t position, std::string_view name, std::string_view query);

// {"query": …, "candidates": [wire dictionary, …]}
nlohmann::json state(std::string_view query, std::span<const CandidateFeature> batch);

// {"c0": {"type": "noul", "instructions": …, "criteria": {"true": …, "false": …}}, …}
nlohmann::json questions(std::string_view query, std::span<const CandidateFeature> batch);

// The score of each candidate of the batch whose answer "c<i>" is an object with a numeric
// "noul", clamped to 0…1, under the candidate's id (a later duplicate id wins). Any other
// answer gives that candidate no score.
RelevanceScores scores(const nlohmann::json& answers, std::span<const CandidateFeature> batch);

}  // namespace relevance_questions
}  // namespace mivora
