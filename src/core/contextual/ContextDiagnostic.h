#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// Why a contextual answer is empty or weak, for machines; written and parsed as the case name.
enum class ContextDiagnostic {
  noEvidence,
  sourceDisabled,
  permissionUnavailable,
  ambiguousMatches,
  contentOnlyMatch,
  uncertainInterpretation,
};

template <>
struct EnumNames<ContextDiagnostic> {
  static constexpr std::array<std::string_view, 6> names = {
      "noEvidence",       "sourceDisabled",   "permissionUnavailable",
      "ambiguousMatches", "contentOnlyMatch", "uncertainInterpretation"};
};

}  // namespace mivora
