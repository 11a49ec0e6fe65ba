#pragma once

#include <nlohmann/json.hpp>

#include "core/capture/EvidenceJoin.h"
#include "core/capture/EvidenceJoinPlan.h"
#include "core/capture/MivoraEvidenceEvent.h"
#include "platform/Calendar.h"

// Evidence records, queries and joins as the probe reads and prints them: the records' own
// field names as keys, dates in ISO-8601, kinds, sources and classes as their text values,
// strengths as their weights, absent optional fields left out.
namespace mivora::probe {

// Throws `UsageError` naming the field that does not fit.
MivoraEvidenceEvent evidenceEventFromJson(const nlohmann::json& object, const Calendar& calendar);
nlohmann::json evidenceEventJson(const MivoraEvidenceEvent& event, const std::string& zoneId);

// {"range": {"start", "end"}, "terms": [], "activities": [], "resourceTypes": [], "sources": [],
//  "minimumStrength": 70, "limit": 200}, every key optional.
EvidenceQuery evidenceQueryFromJson(const nlohmann::json& object, const Calendar& calendar);
// {"anchor": query, "target": query, "relation": "during", "beforeWindow": s, "afterWindow": s}
EvidenceJoinPlan evidenceJoinPlanFromJson(const nlohmann::json& object, const Calendar& calendar);
nlohmann::json evidenceJoinJson(const EvidenceJoin& join, const std::string& zoneId);

}  // namespace mivora::probe
