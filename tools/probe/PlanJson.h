#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/model/ContextualMivora.h"
#include "core/model/MivoraQueryPlan.h"
#include "core/model/RecentItemQuery.h"
#include "core/model/SearchIntent.h"
#include "core/understanding/MivoraPlan.h"

// JSON forms of an understood plan and of what the plan bridge makes of it. Instants are
// printed as ISO-8601 in the zone `zoneId`; absent values are null.
namespace mivora::probe {

nlohmann::json planJson(const MivoraPlan& plan, const std::string& zoneId);
nlohmann::json intentJson(const SearchIntent& intent, const std::string& zoneId);
nlohmann::json queryPlanJson(const MivoraQueryPlan& plan, const std::string& zoneId);
nlohmann::json contextualJson(const std::optional<ContextualMivora>& request,
                              const std::string& zoneId);
nlohmann::json recentItemJson(const std::optional<RecentItemQuery>& query);

}  // namespace mivora::probe
