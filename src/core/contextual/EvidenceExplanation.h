#pragma once

#include <nlohmann/json.hpp>

#include "core/model/EvidenceExplanation.h"

namespace mivora {

// The JSON object of an explanation: "kind", "text", "source" (case names), "strength" (the
// weight), "verified" and, when there is one, "timestamp" in seconds since 1970. Reading
// ignores other keys and takes a missing or null "timestamp" as none; a missing required key,
// an unknown kind or source, or a strength that is no weight throws the JSON reader's error
// (nlohmann::json::exception).
void to_json(nlohmann::json& json, const EvidenceExplanation& explanation);
void from_json(const nlohmann::json& json, EvidenceExplanation& explanation);

}  // namespace mivora
