#pragma once

#include <nlohmann/json.hpp>

#include "core/model/MivoraQueryPlan.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"

// JSON forms of the core values the probe reads and prints. Dates are seconds since 1970.
namespace mivora::probe {

nlohmann::json toJson(const SearchCandidate& candidate);
SearchCandidate candidateFromJson(const nlohmann::json& json);
MivoraQueryPlan planFromJson(const nlohmann::json& json);
SearchContext contextFromJson(const nlohmann::json& json);
nlohmann::json toJson(const SearchIntent& intent);

}  // namespace mivora::probe
