#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/ChoiceRecord.h"
#include "core/runtime/Date.h"

// What the user picked before, turned into an affinity between the present query and each
// result id. Pure functions; any thread.
namespace mivora::QueryMemory {

// The largest score bonus an affinity can give in the lexical ranker.
inline constexpr double maximumBoost = 0.3;

// Candidate id → affinity in (0, 1), from the choices whose query matches `query`: closer
// matches and more recent choices weigh more (a choice's weight halves every 60 days), a
// repeat within two minutes counts once, and a choice soon replaced by another result for the
// same query counts one fifth. Ids without a matching choice are absent. `history` may be in
// any order.
std::unordered_map<std::string, double> affinities(std::string_view query,
                                                   const std::vector<ChoiceRecord>& history,
                                                   Date now);

// How well a remembered query matches the current one, from 0 (not at all) to 1 (the same).
double matchStrength(std::string_view current, std::string_view remembered);

// The comparison form of a query: lower-cased, words separated by single spaces.
std::string normalize(std::string_view query);

}  // namespace mivora::QueryMemory
