#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/EnumText.h"
#include "core/model/EvidenceSource.h"
#include "core/model/EvidenceStrength.h"
#include "core/runtime/Date.h"

namespace mivora {

// One reason why a contextual result matched, as the user reads it ("Edited at 3:05 PM").
struct EvidenceExplanation {
  enum class Kind {
    observed,            // a recorded activity shows the item
    contentMatch,        // the item's captured or extracted text holds the question's words
    timestampInference,  // only the item's own dates place it in the range
  };

  Kind kind = Kind::observed;
  std::string text;
  EvidenceSource source = EvidenceSource::activity;
  EvidenceStrength strength = EvidenceStrength::inferredTimestamp;
  std::optional<Date> timestamp;
  // True when an observation or the content backs the claim, false when only a date does.
  bool verified = false;

  friend bool operator==(const EvidenceExplanation&, const EvidenceExplanation&) = default;
};

template <>
struct EnumNames<EvidenceExplanation::Kind> {
  static constexpr std::array<std::string_view, 3> names = {"observed", "contentMatch",
                                                            "timestampInference"};
};

// The JSON object: "kind", "text", "source" (case names), "strength" (the weight), "verified"
// and, when there is one, "timestamp" in seconds since 1970. Reading ignores other keys and
// takes a missing or null "timestamp" as none; a missing required key, an unknown kind or
// source, or a strength that is no weight throws the JSON reader's error
// (nlohmann::json::exception).
void to_json(nlohmann::json& json, const EvidenceExplanation& explanation);
void from_json(const nlohmann::json& json, EvidenceExplanation& explanation);

}  // namespace mivora
