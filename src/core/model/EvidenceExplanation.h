#pragma once

#include <optional>
#include <string>

#include "core/model/EnumText.h"
#include "core/model/EvidenceSource.h"
#include "core/model/EvidenceStrength.h"
#include "core/runtime/Date.h"

namespace mivora {

// Why a result matched: the sentence shown, where the evidence came from, how strong it is,
// when it happened and whether more than a timestamp backs it. Compared field by field.
struct EvidenceExplanation {
  enum class Kind {
    observed,            // a recorded activity shows the item
    contentMatch,        // the item's text holds the question's words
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

}  // namespace mivora
